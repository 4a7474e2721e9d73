// The directory scan and the first drawing of the recording panel over 10,000 recorder files.
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/recording_list.hpp"
#include "catalogue/recording_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "shell/colours.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

constexpr int kFiles = 10000;

testsupport::WorkDir& Directory() {
  static testsupport::WorkDir* dir = [] {
    auto* d = new testsupport::WorkDir;
    for (int i = 0; i < kFiles; ++i) {
      samples::HeaderFields h;
      h.name = "Recording number " + std::to_string(i);
      h.incident = static_cast<std::uint8_t>(i % 14);
      const std::string file = "Recorder/R" + std::to_string(100000 + i) + ".DAT";
      d->Write(file, samples::RecorderHeaderBytes(h) + std::string(690, '\0'));
      d->SetTime(file, 700000000 + i);
    }
    shell::UseProgram(drugview::DrugDataProgram());
    shell::ComputeColourScheme();
    return d;
  }();
  return *dir;
}

void BM_ScanRecordings(benchmark::State& state) {
  Directory();
  for (auto _ : state) {
    catalogue::FreeRecordingList();
    catalogue::ScanRecordings();
    benchmark::DoNotOptimize(catalogue::listHead);
  }
  state.counters["recordings"] = kFiles;
}
BENCHMARK(BM_ScanRecordings)->Unit(benchmark::kMillisecond);

void BM_DrawRecordingPanel(benchmark::State& state) {
  Directory();
  if (catalogue::listHead == nullptr) catalogue::ScanRecordings();
  for (auto _ : state) catalogue::DrawRecordingPanel();
}
BENCHMARK(BM_DrawRecordingPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
