// rectool dataset, every sign and every drug, on every core and on one, side by side with a plain
// write of the same number of bytes to the same place in the same run:
// - the sample recordings, a row per sample and a row a second;
// - 1,000 and 10,000 recordings made of the sample recordings' first ten minutes (each a
//   different case in turn, under its own name), the same two ways.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/parallel.hpp"
#include "rectool/rectool.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A recorder file cut after its first `samples` samples, the events before the next kept.
std::string FirstSamples(const std::string& file, int samples) {
  std::size_t at = 207;
  int seen = 0;
  while (at < file.size()) {
    if (static_cast<unsigned char>(file[at]) == 1) {
      if (seen == samples) break;
      ++seen;
      at += 69;
    } else {
      if (at + 2 >= file.size()) break;
      at += 3 + static_cast<unsigned char>(file[at + 2]);
    }
  }
  return file.substr(0, std::min(at, file.size()));
}

std::string ReadAll(const fs::path& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

struct Fixture {
  bool inMemory = testsupport::UseMemoryFiles();
  testsupport::WorkDir dir;

  Fixture() {
    const std::string make = std::string(MAKE_SAMPLES) + " samples >/dev/null";
    if (std::system(make.c_str()) != 0) std::abort();
    // The sample recordings with their drug data files, in turn.
    std::vector<std::pair<std::string, std::string>> cases;
    for (const auto& entry : fs::directory_iterator(dir.path() / "samples/Recorder")) {
      const std::string name = entry.path().filename().string();
      if (name[0] != 'R' && name[0] != 'r') continue;
      fs::path drug = entry.path();
      drug.replace_filename("D" + name.substr(1));
      cases.emplace_back(FirstSamples(ReadAll(entry.path()), 60),
                         fs::exists(drug) ? ReadAll(drug) : "");
    }
    for (int count : {1000, 10000}) {
      const std::string recorder = "many" + std::to_string(count) + "/Recorder/";
      for (int i = 0; i < count; ++i) {
        const auto& [body, drugs] = cases[static_cast<std::size_t>(i) % cases.size()];
        const std::string stem = "CASE" + std::to_string(100000 + i);
        dir.Write(recorder + "R" + stem + ".DAT", body);
        if (!drugs.empty()) dir.Write(recorder + "D" + stem + ".DAT", drugs);
      }
    }
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The processor time of the whole process so far, every thread's user and system time.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The machine's load over the last minute: on a machine busy with other work, the time on the
// clock says more about the others than about this.
double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// dataset of the working directory `dir`, with --interval 1 when `interval`, on one core when
// `oneCore`; the time of one run against a plain write of the bytes it wrote.
void Dataset(benchmark::State& state, const std::string& dir, bool interval, bool oneCore = false) {
  Fixture& f = TheFixture();
  std::vector<std::string> args = {"rectool", "--dir", dir, "dataset", "-o", "dataset.csv"};
  if (interval) args.insert(args.end(), {"--interval", "1"});
  if (oneCore) args.insert(args.end(), {"--jobs", "1"});
  Clock::duration made{}, plain{};
  double madeCpu = 0, plainCpu = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    fs::remove("dataset.csv");
    std::ostringstream out, err;
    const Clock::time_point start = Clock::now();
    const double cpu = ProcessorSeconds();
    const int code = rectool::Run(args, out, err);
    made += Clock::now() - start;
    madeCpu += ProcessorSeconds() - cpu;
    if (code != 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
    bytes = fs::file_size("dataset.csv");
    fs::remove("dataset.csv");
    const std::string buffer(bytes, 'x');
    const Clock::time_point floor = Clock::now();
    const double floorCpu = ProcessorSeconds();
    testsupport::PlainWrite("plain.csv", buffer);
    plain += Clock::now() - floor;
    plainCpu += ProcessorSeconds() - floorCpu;
    fs::remove("plain.csv");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["in_memory"] = f.inMemory;
  state.counters["threads"] = oneCore ? 1 : rectool::AllCores();
  state.counters["plain_write_ms"] =
      1000 * Seconds(plain) / static_cast<double>(state.iterations());
  state.counters["ratio_to_plain_write"] = Seconds(made) / Seconds(plain);
  // The work on all threads together against the plain write's, and what an idle machine with
  // these cores would take at best against the plain write.
  state.counters["cpu_ratio_to_plain_write"] = madeCpu / plainCpu;
  state.counters["cpu_over_cores_to_plain_write"] =
      madeCpu / (oneCore ? 1 : rectool::AllCores()) / Seconds(plain);
  state.counters["load_average"] = LoadAverage();
}

void BM_DatasetSamples(benchmark::State& state) {
  Dataset(state, "samples", state.range(0) != 0);
}
BENCHMARK(BM_DatasetSamples)
    ->ArgName("interval")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on one core, where the making of the rows' text is the whole of the time.
void BM_DatasetSamplesOneCore(benchmark::State& state) {
  Dataset(state, "samples", state.range(0) != 0, true);
}
BENCHMARK(BM_DatasetSamplesOneCore)
    ->ArgName("interval")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DatasetMany(benchmark::State& state) {
  Dataset(state, "many" + std::to_string(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_DatasetMany)
    ->ArgNames({"recordings", "interval"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
