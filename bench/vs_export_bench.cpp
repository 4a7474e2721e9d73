// The vital-sign export of a long recording against a plain write of the same number of bytes.
// Recording: 65,535 samples with three event records after each; all twenty signs ticked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "catalogue/recording_panel.hpp"
#include "platform/output_file.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"
#include "vsexport/vital_sign_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 65535;

struct Recording {
  testsupport::WorkDir dir;
  std::uintmax_t tableSize = 0;

  Recording() {
    testsupport::ResetHost();
    std::string bytes = samples::RecorderHeaderBytes({});
    bytes.reserve(bytes.size() + kSamples * (69 + 3 * 30));
    const char* const messages[] = {"Heart rate alarm: tachycardia", "Propofol 120 mg given",
                                    "SpO2 below 90 %"};
    for (int i = 0; i < kSamples; ++i) {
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
    dir.Write("Recorder/RBENCH.DAT", bytes);
    catalogue::loadedFileName = "RBENCH.DAT";
    catalogue::loadedHostPath = "Recorder/RBENCH.DAT";
    vsexport::ResetVitalSignSelection();
    for (int row = 1; row <= 15; ++row) vsexport::CellAt(1, row).selected = true;
    for (int row = 1; row <= 5; ++row) vsexport::CellAt(3, row).selected = true;
    Export();
    tableSize = std::filesystem::file_size(dir.path() / "table.txt");
  }

  static void Export() {
    vsexport::ReadTimeline();
    vsexport::WriteVitalSignTable("table.txt");
    vsexport::ReleaseTimeline();
  }
};

Recording& TheRecording() {
  static Recording recording;
  return recording;
}

double plainSeconds = 0;  // mean of one plain write, for the ratio

void BM_PlainWrite(benchmark::State& state) {
  Recording& r = TheRecording();
  const std::string buffer(r.tableSize, 'x');
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    platform::OutputFile file;
    file.Create("plain.txt");
    file.Write(buffer);
    file.Finish();
    total += Clock::now() - start;
  }
  plainSeconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.tableSize));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
  Recording& r = TheRecording();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Recording::Export();
    total += Clock::now() - start;
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.tableSize));
  state.counters["table_bytes"] = static_cast<double>(r.tableSize);
  if (plainSeconds > 0) state.counters["ratio_to_plain_write"] = seconds / plainSeconds;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

// The two halves of the export on their own, to see where the time goes.
void BM_ReadOnly(benchmark::State& state) {
  TheRecording();
  for (auto _ : state) {
    vsexport::ReadTimeline();
    vsexport::ReleaseTimeline();
  }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_WriteOnly(benchmark::State& state) {
  TheRecording();
  vsexport::ReadTimeline();
  for (auto _ : state) vsexport::WriteVitalSignTable("table.txt");
  vsexport::ReleaseTimeline();
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace
