// The directory scan and the first drawing of the recording panel over 10,000 recorder files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "catalogue/recording_list.hpp"
#include "catalogue/recording_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "shell/colours.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

constexpr int kFiles = 10000;

// The files are made on the first call only and the object is never deleted, so all three
// benchmarks share one directory. Each calls this before its loop, which keeps the set-up out of
// the measured passes; the relative path "Recorder" depends on it too.
testsupport::WorkDir& Directory() {
  static testsupport::WorkDir* dir = [] {
    auto* d = new testsupport::WorkDir;
    for (int i = 0; i < kFiles; ++i) {
      samples::HeaderFields h;
      h.name = "Recording number " + std::to_string(i);
      // Runs through 0 to 13 and starts again: file 13 gets 13, file 14 gets 0.
      h.incident = static_cast<std::uint8_t>(i % 14);
      const std::string file = "Recorder/R" + std::to_string(100000 + i) + ".DAT";
      // The 690 zero bytes alone exceed the 207 the plain loop asks for, so its read can be filled
      // from every file.
      d->Write(file, samples::RecorderHeaderBytes(h) + std::string(690, '\0'));
      // Modification times lie one second apart, so no two files share one.
      d->SetTime(file, 700000000 + i);
    }
    shell::UseProgram(drugview::DrugDataProgram());
    shell::ComputeColourScheme();
    return d;
  }();
  return *dir;
}

using Clock = std::chrono::steady_clock;
double floorSeconds = 0;  // mean of one pass of the plain loop, for the ratio

// The floor: what the system needs to read every header, written as plainly as C allows. One
// stat, one open, one read and one close a file, all through the directory's descriptor.
void BM_PlainLoopFloor(benchmark::State& state) {
  Directory();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    DIR* d = opendir("Recorder");
    const int dirFd = dirfd(d);
    long headers = 0;
    char buffer[207];
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st;
      if (fstatat(dirFd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      const int fd = openat(dirFd, e->d_name, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      // Adds 1 only for a full 207-byte read; a short or failed read adds 0.
      headers += read(fd, buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer);
      close(fd);
    }
    closedir(d);
    benchmark::DoNotOptimize(headers);
    total += Clock::now() - start;
  }
  floorSeconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainLoopFloor)->Unit(benchmark::kMillisecond);

void BM_ScanRecordings(benchmark::State& state) {
  Directory();
  Clock::duration total{};
  for (auto _ : state) {
    // The list of the pass before is released ahead of the clock's start, so the mean behind the
    // ratio covers the scan alone.
    catalogue::FreeRecordingList();
    const Clock::time_point start = Clock::now();
    catalogue::ScanRecordings();
    total += Clock::now() - start;
    benchmark::DoNotOptimize(catalogue::listHead);
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.counters["recordings"] = kFiles;
  // Registered first, the plain loop normally has its mean ready by now; if a filter left it out,
  // the mean is still 0 and no ratio is reported. 30 ms against 20 ms gives 1.5.
  if (floorSeconds > 0) state.counters["ratio_to_floor"] = seconds / floorSeconds;
}
BENCHMARK(BM_ScanRecordings)->Unit(benchmark::kMillisecond);

void BM_DrawRecordingPanel(benchmark::State& state) {
  Directory();
  // Reuses the list the scan benchmark left behind, and scans only when this benchmark runs alone.
  if (catalogue::listHead == nullptr) catalogue::ScanRecordings();
  for (auto _ : state) catalogue::DrawRecordingPanel();
}
BENCHMARK(BM_DrawRecordingPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
