// The vital-sign export against a plain write of the same bytes, side by side in one run, on
// three kinds of recording with all twenty signs ticked:
// - synthetic: 65,535 samples with three event records after each, columns cycling through few
//   values;
// - samples: every case of the sample generator, one export each (short tables, as users make);
// - long case: one simulated case of three hours sampled every second (10,800 lines);
// - patient-like: signs that wander without rounding, so that nearly every real is new, in
//   tables of 65,535, 6,554 and 655 samples.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/recording_panel.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"
#include "tools/case_model.hpp"
#include "tools/recording_files.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"
#include "vsexport/vital_sign_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 65535;

std::string SyntheticBody() {
  return testsupport::BenchBodyBytes(kSamples);
}

// A set of recordings in one working directory, each exported to its own table.
struct Recordings {
  testsupport::WorkDir dir;
  std::vector<std::string> names;
  std::vector<std::uintmax_t> tableSizes;
  std::uintmax_t totalTableBytes = 0;

  explicit Recordings(const std::vector<std::string>& bodies) {
    testsupport::ResetHost();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      names.push_back("R" + std::to_string(i) + ".DAT");
      dir.Write("Recorder/" + names.back(), samples::RecorderHeaderBytes({}) + bodies[i]);
    }
    vsexport::ResetVitalSignSelection();
    for (int row = 1; row <= 15; ++row) vsexport::CellAt(1, row).selected = true;
    for (int row = 1; row <= 5; ++row) vsexport::CellAt(3, row).selected = true;
    ExportAll();
    for (std::size_t i = 0; i < names.size(); ++i) {
      tableSizes.push_back(std::filesystem::file_size(dir.path() / TableName(i)));
      totalTableBytes += tableSizes.back();
    }
  }

  static std::string TableName(std::size_t i) { return "table" + std::to_string(i) + ".txt"; }

  void Load(std::size_t i) const {
    catalogue::loadedFileName = names[i];
    catalogue::loadedHostPath = (dir.path() / "Recorder" / names[i]).string();
  }

  void ExportAll() const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      Load(i);
      vsexport::ReadTimeline();
      vsexport::WriteVitalSignTable(TableName(i));
      vsexport::ReleaseTimeline();
    }
  }

  // The floor: the same number of files of the same sizes, each written whole at once.
  void PlainWriteAll(const std::vector<std::string>& buffers) const {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      testsupport::PlainWrite("plain" + std::to_string(i) + ".txt", buffers[i]);
    }
  }
};

Recordings& Synthetic() {
  static Recordings r({SyntheticBody()});
  return r;
}

Recordings& SampleCases() {
  static Recordings r([] {
    std::vector<std::string> bodies;
    for (const casemodel::SampleCase& c : casemodel::SampleCases())
      bodies.push_back(casemodel::RecorderBodyBytes(casemodel::Simulate(c)));
    return bodies;
  }());
  return r;
}

Recordings& LongCase() {
  static Recordings r([] {
    casemodel::SampleCase c = casemodel::SampleCases().front();
    c.durationS = 3 * 3600;
    c.vitalIntervalS = 1;
    return std::vector<std::string>{casemodel::RecorderBodyBytes(casemodel::Simulate(c))};
  }());
  return r;
}

Recordings& PatientLike(int which) {
  static Recordings r65535({testsupport::PatientBodyBytes(65535)});
  static Recordings r6554({testsupport::PatientBodyBytes(6554)});
  static Recordings r655({testsupport::PatientBodyBytes(655)});
  return which == 3 ? r65535 : which == 4 ? r6554 : r655;
}

// Mean seconds of one plain write of each set, for the ratios of the exports after them.
double plainSeconds[6] = {};

// Each set lives in a working directory of its own; the one in use is made current.
Recordings& Set(int which) {
  Recordings& r = which == 0   ? Synthetic()
                  : which == 1 ? SampleCases()
                  : which == 2 ? LongCase()
                               : PatientLike(which);
  std::filesystem::current_path(r.dir.path());
  return r;
}

void BM_PlainWrite(benchmark::State& state) {
  const Recordings& r = Set(static_cast<int>(state.range(0)));
  std::vector<std::string> buffers;
  for (std::uintmax_t size : r.tableSizes) buffers.emplace_back(size, 'x');
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    r.PlainWriteAll(buffers);
    total += Clock::now() - start;
  }
  plainSeconds[state.range(0)] =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.totalTableBytes));
}

void BM_Export(benchmark::State& state) {
  const Recordings& r = Set(static_cast<int>(state.range(0)));
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    r.ExportAll();
    total += Clock::now() - start;
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.totalTableBytes));
  state.counters["table_bytes"] = static_cast<double>(r.totalTableBytes);
  if (plainSeconds[state.range(0)] > 0)
    state.counters["ratio_to_plain_write"] = seconds / plainSeconds[state.range(0)];
}

// Each export right after its floor; 0 synthetic, 1 sample cases, 2 long case, 3 to 5
// patient-like of 65,535, 6,554 and 655 samples.
BENCHMARK(BM_PlainWrite)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(5)->Unit(benchmark::kMillisecond);

// The two halves of the synthetic export on their own, to see where the time goes.
void BM_ReadOnly(benchmark::State& state) {
  Set(0).Load(0);
  for (auto _ : state) {
    vsexport::ReadTimeline();
    vsexport::ReleaseTimeline();
  }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_WriteOnly(benchmark::State& state) {
  Set(0).Load(0);
  vsexport::ReadTimeline();
  for (auto _ : state) vsexport::WriteVitalSignTable("table0.txt");
  vsexport::ReleaseTimeline();
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace
