#include "tests/support/bench_recording.hpp"

#include "platform/output_file.hpp"
#include "tools/recording_files.hpp"

namespace testsupport {

std::string BenchBodyBytes(int samples) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(samples) * (69 + 3 * 30));
  const char* const messages[] = {"Heart rate alarm: tachycardia", "Propofol 120 mg given",
                                  "SpO2 below 90 %"};
  for (int i = 0; i < samples; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(i);
    s.heartRate = static_cast<std::int16_t>(60 + i % 60);
    s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
    s.cvp = static_cast<std::int16_t>(i % 12 - 3);
    s.papSys = 25, s.papDia = 10, s.papMean = 15, s.paop = 12;
    s.cardiacOutput = 4.0f + static_cast<float>(i % 100) / 57.0f;
    s.respRate = 12, s.tidalVolume = 500, s.pip = 20, s.eep = 5, s.o2Sat = 98, s.fio2 = 50;
    s.agentIn = 1.0f + static_cast<float>(i % 30) / 13.0f;
    s.agentEt = 0.8f + static_cast<float>(i % 30) / 17.0f;
    s.co2Et = 30.0f + static_cast<float>(i % 90) / 9.0f;
    s.pH = 7.3f + static_cast<float>(i % 20) / 100.0f;
    s.paco2 = 40, s.pao2 = 200, s.glucose = 100;
    s.temperature = 36.0f + static_cast<float>(i % 25) / 10.0f;
    bytes += samples::SampleRecordBytes(s);
    for (int e = 0; e < 3; ++e)
      bytes += samples::EventRecordBytes(static_cast<std::uint8_t>(2 + e), 0, messages[e]);
  }
  return bytes;
}

std::string BenchRecorderBytes(int samples) {
  return samples::RecorderHeaderBytes({}) + BenchBodyBytes(samples);
}

std::string BenchDrugBytes(int seconds, int count) {
  std::vector<std::pair<float, float>> propofol, isoflurane;
  for (int k = 0; k < count; ++k) {
    const float x = static_cast<float>(k) / static_cast<float>(count);
    propofol.emplace_back(4.0f * x * (1.0f - x), 3.0f * x * (1.0f - x) * x);
    isoflurane.emplace_back(0.01f + 0.02f * x, 0.008f + 0.018f * x);
  }
  return samples::DrugFileBytes(seconds, {{11, 0, propofol}, {3, 0, isoflurane}});
}

void PlainWrite(const std::string& path, std::string_view bytes) {
  platform::OutputFile file;
  file.Create(path);
  file.Write(bytes);
  file.Finish();
}

}  // namespace testsupport
