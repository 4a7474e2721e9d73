#include "tests/support/bench_recording.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/output_file.hpp"
#include "tools/recording_files.hpp"

namespace testsupport {

std::string BenchBodyBytes(int samples) {
  std::string bytes;
  // Only an estimate to save reallocations; the string still grows if the records need more.
  bytes.reserve(static_cast<std::size_t>(samples) * (69 + 3 * 30));
  const char* const messages[] = {"Heart rate alarm: tachycardia", "Propofol 120 mg given",
                                  "SpO2 below 90 %"};
  // The remainders have different periods, which meet every 900 samples: apart from the time,
  // sample 900 equals sample 0.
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

namespace {

// A small generator of our own, so that the data are the same on every machine and every run.
class Wander {
 public:
  // Uniform in [-1, 1).
  double Step() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the upper 53 bits, which a double holds exactly. Scaling gives [0, 2), and
    // taking off 1 gives [-1, 1).
    return static_cast<double>(state_ >> 11) * 0x1p-52 - 1.0;
  }
  // v moved by up to `step` and kept within [low, high].
  double Walk(double& v, double step, double low, double high) {
    // A value that oversteps a bound is mirrored back: with low 40, 39.2 becomes 40.8. One
    // mirroring is enough only while v starts in range and the step is no larger than the range.
    v += step * Step();
    if (v < low) v = 2 * low - v;
    if (v > high) v = 2 * high - v;
    return v;
  }

 private:
  std::uint64_t state_ = 0x853C49E6748FEA9Bull;
};

}  // namespace

std::string PatientBodyBytes(int samples) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(samples) * 70 +
                static_cast<std::size_t>(samples) / 30 * 40);
  // All series draw from this one generator, so adding, dropping or reordering a Walk call changes
  // the data of every series.
  Wander w;
  double hr = 72, sys = 120, dia = 75, cvp = 6, pap = 22, paop = 10, co = 5.1, rr = 12, tv = 480,
         pip = 18, spo2 = 98, fio2 = 50, agin = 1.4, aget = 1.1, co2 = 36, ph = 7.4, pco2 = 40,
         po2 = 180, gluc = 110, temp = 36.6;
  // Cuts off the fraction for the record only, while the walk goes on from the full double.
  // Walking on from the cut value, a rate of 12 with steps below 0.3 could never rise.
  const auto i16 = [](double v) { return static_cast<std::int16_t>(v); };
  for (int i = 0; i < samples; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(i);
    s.heartRate = i16(w.Walk(hr, 2, 40, 160));
    s.abpSys = i16(w.Walk(sys, 3, 70, 190));
    s.abpDia = i16(w.Walk(dia, 2, 35, 110));
    s.abpMean = i16((s.abpSys + 2.0 * s.abpDia) / 3);
    s.cvp = i16(w.Walk(cvp, 1, -2, 18));
    s.papSys = i16(w.Walk(pap, 1, 12, 45));
    s.papDia = i16(s.papSys / 2.0);
    s.papMean = i16((s.papSys + 2.0 * s.papDia) / 3);
    s.paop = i16(w.Walk(paop, 1, 4, 25));
    s.cardiacOutput = static_cast<float>(w.Walk(co, 0.05, 2, 9));
    s.respRate = i16(w.Walk(rr, 0.3, 6, 30));
    s.tidalVolume = i16(w.Walk(tv, 8, 250, 800));
    s.pip = i16(w.Walk(pip, 0.5, 8, 40));
    s.eep = 5;
    s.o2Sat = i16(w.Walk(spo2, 0.4, 85, 100));
    s.fio2 = i16(w.Walk(fio2, 0.5, 21, 100));
    s.agentIn = static_cast<float>(w.Walk(agin, 0.02, 0, 4));
    s.agentEt = static_cast<float>(w.Walk(aget, 0.02, 0, 3.5));
    s.co2Et = static_cast<float>(w.Walk(co2, 0.3, 20, 60));
    s.pH = static_cast<float>(w.Walk(ph, 0.003, 7.1, 7.6));
    s.paco2 = i16(w.Walk(pco2, 0.3, 25, 70));
    s.pao2 = i16(w.Walk(po2, 2, 60, 500));
    s.glucose = i16(w.Walk(gluc, 1, 60, 250));
    s.temperature = static_cast<float>(w.Walk(temp, 0.01, 34, 39.5));
    bytes += samples::SampleRecordBytes(s);
    if (i % 30 == 29) bytes += samples::EventRecordBytes(3, 0, "Blood pressure cuff cycled");
  }
  return bytes;
}

std::string BenchRecorderBytes(int samples) {
  return samples::RecorderHeaderBytes({}) + BenchBodyBytes(samples);
}

std::string BenchDrugBytes(int seconds, int count) {
  std::vector<std::pair<float, float>> propofol, isoflurane;
  for (int k = 0; k < count; ++k) {
    // x stays below 1, and a count of 0 gives empty series without dividing. With count 4, k = 2
    // gives x = 0.5 and the propofol pair (1.0, 0.375).
    const float x = static_cast<float>(k) / static_cast<float>(count);
    propofol.emplace_back(4.0f * x * (1.0f - x), 3.0f * x * (1.0f - x) * x);
    isoflurane.emplace_back(0.01f + 0.02f * x, 0.008f + 0.018f * x);
  }
  return samples::DrugFileBytes(seconds, {{11, 0, propofol}, {3, 0, isoflurane}});
}

bool UseMemoryFiles() {
  std::error_code ec;
  if (std::getenv("TMPDIR") != nullptr || !std::filesystem::is_directory("/dev/shm", ec))
    return false;
  setenv("TMPDIR", "/dev/shm", 1);
  return true;
}

void PlainWrite(const std::string& path, std::string_view bytes) {
  platform::OutputFile file;
  file.Create(path);
  file.Write(bytes);
  file.Finish();
}

}  // namespace testsupport
