// rectool figure of a three-hour and an eighteen-hour recording, 1200 x 800 with its events:
// - the PNG against the same figure's SVG, one after the other in each round, with the ratio of
//   the two (CPU time; wall time beside it) and the PNG's size against the smallest the
//   compressor makes of the same pixels;
// - the PNG encoder alone on that figure's pixels at each compression level, its time and size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png.hpp"
#include "rectool/rectool.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/png_read.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Appended in turn: g++ 12 in a Release build warns wrongly of the inlined insert of "RH" + ...
std::string Name(int hours) {
  std::string name = "RH";
  name += std::to_string(hours);
  name += ".DAT";
  return name;
}

// Patient-like signs every second with an event every 30 samples, and two drugs' curves at one
// point in ten seconds: the three-hour one draws its events one by one, the eighteen-hour one
// (2,160 events) as marks.
struct Fixture {
  bool inMemory = testsupport::UseMemoryFiles();
  testsupport::WorkDir dir;
  Fixture() {
    for (const int hours : {3, 18}) {
      const int seconds = hours * 3600;
      const std::string name = Name(hours);  // R...; its drug file is D...
      dir.Write("Recorder/" + name,
                samples::RecorderHeaderBytes({}) + testsupport::PatientBodyBytes(seconds));
      dir.Write("Recorder/D" + name.substr(1), testsupport::BenchDrugBytes(seconds, seconds / 10));
    }
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Times {
  double wall = 0, cpu = 0;  // ms
};

// The figure drawn and written, in process: its wall time and the CPU time of every thread, the
// steadier of the two on a busy machine.
Times Figure(int hours, const std::string& output) {
  std::ostringstream out, err;
  const Clock::time_point start = Clock::now();
  const double cpu = CpuMs();
  const int status = rectool::Run({"rectool", "--dir", TheFixture().dir.path().string(), "figure",
                                   Name(hours), "--events", "-o", output},
                                  out, err);
  Times t;
  t.cpu = CpuMs() - cpu;
  t.wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (status != 0) std::abort();
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_FigurePngAgainstSvg(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  const std::string svg = (TheFixture().dir.path() / "figure.svg").string();
  const std::string png = (TheFixture().dir.path() / "figure.png").string();
  std::vector<double> svgMs, pngMs, ratio, wallRatio;
  for (auto _ : state) {
    const Times s = Figure(hours, svg), p = Figure(hours, png);
    svgMs.push_back(s.cpu);
    pngMs.push_back(p.cpu);
    ratio.push_back(p.cpu / s.cpu);
    wallRatio.push_back(p.wall / s.wall);
  }
  // The same pixels at the best level: the size the goal is set against.
  testsupport::PngImage image;
  if (!testsupport::ReadPng(png, image)) std::abort();
  const std::size_t best =
      platform::EncodePng(image.indices.data(), image.width, image.height, image.palette, 9).size();
  const auto bytes = static_cast<double>(std::filesystem::file_size(png));
  state.counters["svg_ms"] = Median(svgMs);
  state.counters["png_ms"] = Median(pngMs);
  state.counters["png_to_svg"] = Median(ratio);
  state.counters["png_to_svg_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["png_to_svg_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["png_to_svg_wall"] = Median(wallRatio);
  state.counters["png_bytes"] = bytes;
  state.counters["size_to_best"] = bytes / static_cast<double>(best);
  state.counters["in_memory"] = TheFixture().inMemory;
}
BENCHMARK(BM_FigurePngAgainstSvg)
    ->Arg(3)
    ->Arg(18)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The encoder alone at each level, on the eighteen-hour figure's pixels.
void BM_PngLevel(benchmark::State& state) {
  const std::string png = (TheFixture().dir.path() / "level.png").string();
  Figure(18, png);
  testsupport::PngImage image;
  if (!testsupport::ReadPng(png, image)) std::abort();
  const int level = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes =
        platform::EncodePng(image.indices.data(), image.width, image.height, image.palette, level)
            .size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngLevel)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

}  // namespace
