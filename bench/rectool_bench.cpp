// rectool on long recordings, side by side in one run:
// - vitals --format table on a recording of 65,535 samples against a plain write of the same
//   number of bytes, and the CSV of it per byte against the table;
// - export of 200 recordings of 10,000 samples on one thread and on every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/output_file.hpp"
#include "rectool/batch.hpp"
#include "rectool/options.hpp"
#include "rectool/parallel.hpp"
#include "rectool/rectool.hpp"
#include "rectool/single.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongSamples = 65535;
constexpr int kBatchRecordings = 200;
constexpr int kBatchSamples = 10000;

// The files live in memory where the machine has a memory file system, so that the figures are
// rectool's work and not the disk's; a TMPDIR that is set already is kept (to measure a disk).
bool InMemory() {
  std::error_code ec;
  if (std::getenv("TMPDIR") != nullptr || !std::filesystem::is_directory("/dev/shm", ec))
    return false;
  setenv("TMPDIR", "/dev/shm", 1);
  return true;
}

struct Fixture {
  bool inMemory = InMemory();
  testsupport::WorkDir dir;
  std::uintmax_t tableBytes = 0;

  Fixture() {
    dir.Write("long/Recorder/RLONG.DAT", testsupport::BenchRecorderBytes(kLongSamples));
    const std::string recording = testsupport::BenchRecorderBytes(kBatchSamples);
    const std::string drugs = testsupport::BenchDrugBytes(kBatchSamples, 2000);
    for (int i = 0; i < kBatchRecordings; ++i) {
      const std::string stem = "CASE" + std::to_string(1000 + i);
      dir.Write("batch/Recorder/R" + stem + ".DAT", recording);
      dir.Write("batch/Recorder/D" + stem + ".DAT", drugs);
    }
    Vitals("table");
    tableBytes = std::filesystem::file_size(dir.path() / "table.out");
  }

  static int Vitals(const std::string& format) {
    std::ostringstream out, err;
    return rectool::Run({"rectool", "--dir", "long", "vitals", "RLONG.DAT", "--format", format,
                         "-o", format + ".out"},
                        out, err);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double plainSeconds = 0;  // one plain write of the table's size
double tableSecondsPerByte = 0;
double singleCoreRate = 0;  // recordings a second on one thread

void BM_PlainWrite(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string buffer(f.tableBytes, 'x');
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    testsupport::PlainWrite("plain.out", buffer);
    total += Clock::now() - start;
  }
  plainSeconds = Seconds(total) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.tableBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_VitalsTable(benchmark::State& state) {
  Fixture& f = TheFixture();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Fixture::Vitals("table");
    total += Clock::now() - start;
  }
  const double seconds = Seconds(total) / static_cast<double>(state.iterations());
  tableSecondsPerByte = seconds / static_cast<double>(f.tableBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.tableBytes));
  state.counters["bytes"] = static_cast<double>(f.tableBytes);
  state.counters["in_memory"] = f.inMemory;
  if (plainSeconds > 0) state.counters["ratio_to_plain_write"] = seconds / plainSeconds;
}
BENCHMARK(BM_VitalsTable)->Unit(benchmark::kMillisecond);

void BM_VitalsCsv(benchmark::State& state) {
  TheFixture();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Fixture::Vitals("csv");
    total += Clock::now() - start;
  }
  const auto bytes = std::filesystem::file_size("csv.out");
  const double seconds = Seconds(total) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  if (tableSecondsPerByte > 0)
    state.counters["per_byte_to_table"] =
        seconds / static_cast<double>(bytes) / tableSecondsPerByte;
}
BENCHMARK(BM_VitalsCsv)->Unit(benchmark::kMillisecond);

// The two writers alone, from a body in memory to a sink that keeps nothing: where the time of
// the two commands above goes once the file is read.
class DiscardingSink final : public platform::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    bytes_ += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  bool Failed() const override { return false; }
  std::size_t bytes_ = 0;
};

template <class Write>
void WriterOnly(benchmark::State& state, Write write) {
  Fixture& f = TheFixture();
  const recording::RecorderBody body =
      recording::ReadRecorderBody((f.dir.path() / "long/Recorder/RLONG.DAT").string());
  std::size_t bytes = 0;
  for (auto _ : state) {
    DiscardingSink sink;
    write(body, sink);
    bytes = sink.bytes_;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TableWriterOnly(benchmark::State& state) {
  const rectool::SignSet all = rectool::SignSet().set();
  WriterOnly(state, [&all](const recording::RecorderBody& body, platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Table, sink);
  });
}
BENCHMARK(BM_TableWriterOnly)->Unit(benchmark::kMillisecond);

void BM_CsvWriterOnly(benchmark::State& state) {
  const rectool::SignSet all = rectool::SignSet().set();
  WriterOnly(state, [&all](const recording::RecorderBody& body, platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Csv, sink);
  });
}
BENCHMARK(BM_CsvWriterOnly)->Unit(benchmark::kMillisecond);

// Export of the batch on `threads` threads; recordings a second.
double ExportRate(benchmark::State& state, unsigned threads) {
  TheFixture();
  rectool::Options o;
  o.command = rectool::Command::Export;
  o.dir = "batch";
  o.outDir = "exported";
  o.signs.set();
  o.format = rectool::Format::Table;
  Clock::duration total{};
  for (auto _ : state) {
    // Into an empty directory each time, as a first export goes: replacing the files of the run
    // before would add the freeing of the old ones, under the directory's lock, to the figure.
    std::filesystem::remove_all(o.outDir);
    std::ostringstream out, err;
    rectool::Messages messages(err);
    const Clock::time_point start = Clock::now();
    const int code = rectool::RunExport(o, out, messages, false, threads);
    total += Clock::now() - start;
    if (code != 0) state.SkipWithError(err.str().c_str());
  }
  const double rate = kBatchRecordings * static_cast<double>(state.iterations()) / Seconds(total);
  state.counters["recordings_per_s"] = rate;
  state.counters["threads"] = threads;
  return rate;
}

void BM_ExportOneCore(benchmark::State& state) {
  singleCoreRate = ExportRate(state, 1);
}
BENCHMARK(BM_ExportOneCore)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ExportAllCores(benchmark::State& state) {
  const unsigned cores = std::min<unsigned>(rectool::AllCores(), kBatchRecordings);
  const double rate = ExportRate(state, cores);
  // The bar: at least 0.6 x cores x the single-core rate.
  if (singleCoreRate > 0)
    state.counters["ratio_to_cores_x_single"] = rate / (cores * singleCoreRate);
}
BENCHMARK(BM_ExportAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The curve between the two, to tell a busy machine from work that does not spread.
void BM_ExportThreads(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const double rate = ExportRate(state, threads);
  if (singleCoreRate > 0) state.counters["speedup"] = rate / singleCoreRate;
}
BENCHMARK(BM_ExportThreads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->Arg(2)
    ->Arg(4)
    ->Arg(8);

}  // namespace
