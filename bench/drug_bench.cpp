// Plotting a drug and writing its concentration table, for a series of 8,191 samples (the most
// the old 16-bit buffer held) and one of 100,000 (the table also of 10,000 and 1,000,000); the
// table beside a plain write of its bytes. The
// series is a two-hour wash-in and wash-out of an inhaled agent, so that both the display factor
// and all three kinds of decimals are exercised.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drugview/concentration_plot.hpp"
#include "drugview/concentration_table.hpp"
#include "drugview/drug_file.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/files.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/held_series.hpp"
#include "tests/support/scenario.hpp"

namespace {

constexpr int kDrug = 1;  // Enflurane
constexpr std::int32_t kLength = 7200;

// The program's tables holding one series of `count` samples, in a directory of its own.
struct HeldSeries {
  testsupport::WorkDir dir;
  testsupport::HeldSeries held;

  explicit HeldSeries(int count, bool absurd = false) {
    testsupport::ResetHost();
    shell::ComputeColourScheme();
    shell::UseProgram(drugview::DrugDataProgram());
    std::vector<std::pair<float, float>> series(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double t = 2.0 * i / count;  // 0..2 hours
      const double plasma = t < 1 ? 0.03 * (1 - std::exp(-4 * t)) : 0.03 * std::exp(-3 * (t - 1));
      series[static_cast<std::size_t>(i)] = {static_cast<float>(plasma),
                                             static_cast<float>(plasma * 0.9)};
      // Every segment from one end of the 16-bit range to the other, across the screen.
      if (absurd)
        series[static_cast<std::size_t>(i)] = {i % 2 ? 0.03f : -3e30f, i % 2 ? 3e30f : -3e30f};
    }
    held.Hold(kDrug, kLength, 0, series);
  }
  ~HeldSeries() { drugview::ClearDrugIndex(); }
};

void PlotDrug(benchmark::State& state) {
  HeldSeries held(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    drugview::PlotDrug(kDrug);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlotDrug)->Arg(8191)->Arg(100000)->Unit(benchmark::kMillisecond);

// The worst a file can ask of the plot: a series that zigzags between values far beyond the
// axis, so that every segment is a line of about 65,000 pixels, nearly all off the screen.
void PlotDrugFarOffScreen(benchmark::State& state) {
  HeldSeries held(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    drugview::PlotDrug(kDrug);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlotDrugFarOffScreen)->Arg(8191)->Unit(benchmark::kMillisecond);

// The table against a plain write of the same number of bytes through the same output file, in
// the same run: the plain write is the floor.
using Clock = std::chrono::steady_clock;
std::map<std::int64_t, double> plainSeconds;  // by sample count: mean of one plain write

std::uintmax_t TableBytes(const HeldSeries& held) {
  drugview::WriteConcentrationTable("table.txt", kDrug);
  return std::filesystem::file_size(held.dir.path() / "table.txt");
}

void PlainWriteOfTheTable(benchmark::State& state) {
  HeldSeries held(static_cast<int>(state.range(0)));
  const std::string bytes(TableBytes(held), 'x');
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    testsupport::PlainWrite("plain.txt", bytes);
    total += Clock::now() - start;
  }
  plainSeconds[state.range(0)] =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(PlainWriteOfTheTable)
    ->Arg(8191)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void WriteConcentrationTable(benchmark::State& state) {
  HeldSeries held(static_cast<int>(state.range(0)));
  const std::uintmax_t bytes = TableBytes(held);
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    drugview::WriteConcentrationTable("table.txt", kDrug);
    total += Clock::now() - start;
  }
  const double seconds =
      std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["table_bytes"] = static_cast<double>(bytes);
  if (plainSeconds[state.range(0)] > 0)
    state.counters["ratio_to_plain_write"] = seconds / plainSeconds[state.range(0)];
}
BENCHMARK(WriteConcentrationTable)
    ->Arg(8191)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
