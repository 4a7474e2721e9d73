// The debrief pages: one page of a three-hour case sampled every ten seconds on one core (the
// goal is 0.3 ms), and of it the two charts alone, laid out and written as the page has them;
// report --out over the sample recordings and over a thousand recordings on every core, each
// with the plain write of the same bytes as its floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "charts/chart.hpp"
#include "charts/svg.hpp"
#include "recording/recorder_header.hpp"
#include "rectool/figure.hpp"
#include "rectool/parallel.hpp"
#include "rectool/report.hpp"
#include "rectool/text.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"
#include "tools/case_model.hpp"
#include "tools/recording_files.hpp"
#include "values/events.hpp"

namespace {

namespace fs = std::filesystem;

// A case as make_samples writes it: recorder file and drug data file under Recorder/.
void WriteCase(const fs::path& recorder, const std::string& stem, const casemodel::SampleCase& c) {
  // The recorder file takes the prefix R and the drug file D before the same stem, and this shared
  // stem is what pairs them. Stem LONG gives RLONG.DAT and DLONG.DAT, the names LongFiles looks
  // for.
  const casemodel::CaseFiles files = casemodel::CaseFileBytes(c, casemodel::Simulate(c));
  samples::WriteBinaryFile((recorder / ("R" + stem + ".DAT")).string(), files.recorder);
  samples::WriteBinaryFile((recorder / ("D" + stem + ".DAT")).string(), files.drugs);
}

// Three working directories: the long case alone, the sample cases, and a thousand recordings
// (the sample cases over and over, as links).
struct Sets {
  testsupport::WorkDir dir;
  fs::path longCase, samples, thousand;
  Sets() {
    longCase = dir.path() / "long";
    samples = dir.path() / "samples";
    thousand = dir.path() / "thousand";
    // The Recorder folders must exist before the cases are written and the links are made inside
    // them.
    for (const fs::path& p : {longCase, samples, thousand}) fs::create_directories(p / "Recorder");
    // A copy is changed here, so the sample cases written below keep their own length and
    // interval. Three hours are 10,800 seconds, which at one sample every ten seconds makes about
    // 1,080 samples.
    casemodel::SampleCase c = casemodel::SampleCases().front();
    c.durationS = 3 * 3600;
    c.vitalIntervalS = 10;
    WriteCase(longCase / "Recorder", "LONG", c);
    std::vector<std::string> stems;
    int n = 0;
    for (const casemodel::SampleCase& s : casemodel::SampleCases()) {
      stems.push_back("CASE" + std::to_string(++n));
      WriteCase(samples / "Recorder", stems.back(), s);
    }
    for (int i = 0; i < 1000; ++i) {
      // The remainder starts the stems over when they run out: with five cases, i = 5 would take
      // CASE1 again. It needs at least one sample case.
      const std::string& stem = stems[static_cast<std::size_t>(i) % stems.size()];
      // Counting from 1000 gives K1000 to K1999, so no two links share a name.
      const std::string copy = "K" + std::to_string(1000 + i);
      for (const char* kind : {"R", "D"})
        fs::create_symlink(samples / "Recorder" / (kind + stem + ".DAT"),
                           thousand / "Recorder" / (kind + copy + ".DAT"));
    }
  }
};

// The sets are built on the first call and shared by the benchmarks after it. Callers reach this
// before their timing loop, which keeps the simulation and file writing out of the figures.
Sets& TheSets() {
  static Sets sets;
  return sets;
}

rectool::RecordingFiles LongFiles() {
  rectool::RecordingFiles files;
  files.fileName = "RLONG.DAT";
  files.recorderPath = (TheSets().longCase / "Recorder" / "RLONG.DAT").string();
  files.drugPath = (TheSets().longCase / "Recorder" / "DLONG.DAT").string();
  return files;
}

rectool::ChartOptions Defaults() {
  const rectool::Parsed p = rectool::ParseCommandLine({"rectool", "report", "--out", "x"});
  return p.OptionsOf<rectool::ReportOptions>()->chart;
}

void BM_LongCasePage(benchmark::State& state) {
  const rectool::RecordingFiles files = LongFiles();
  recording::RecorderHeader header;
  header.name = "Long case";
  const rectool::ChartOptions chart = Defaults();
  std::ostringstream err;
  rectool::Messages messages(err);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const rectool::MadePage page = rectool::MakeReportPage(files, header, chart, messages);
    bytes = page.html.size();
    benchmark::DoNotOptimize(page.html.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LongCasePage)->Unit(benchmark::kMillisecond);

// The page's trend chart with its events and its drugs' chart, from the recording as read once:
// what the page's charts take of its time.
void BM_LongCaseCharts(benchmark::State& state) {
  const rectool::ChartOptions options = Defaults();
  std::ostringstream err;
  rectool::Messages messages(err);
  const rectool::ChartInputs in = rectool::ReadChartInputs(LongFiles(), options, messages);
  const double span = std::max(rectool::RecordingMinutes(in.body, in.index), 1.0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const values::Events events = values::EventsOf(
        in.body, rectool::Cp437ToUtf8, std::min(in.body.EventCount(), charts::kEventsInFull));
    charts::Chart trend;
    trend.width = 1200;
    trend.height = 640;
    trend.to = span;
    trend.panels = rectool::SignPanels(in.body, options.signs);
    rectool::MarkEvents(events, trend);
    trend.eventList = false;
    charts::Chart drugs;
    drugs.width = 1200;
    drugs.height = 80 + 130 * static_cast<int>(in.curves.size());
    drugs.to = span;
    drugs.panels = rectool::DrugPanels(in.index, in.curves);
    bytes = charts::SvgElement(charts::LayOut(trend), "Trends").size() +
            charts::SvgElement(charts::LayOut(drugs), "Drugs").size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LongCaseCharts)->Unit(benchmark::kMillisecond);

// The floor: writing a page's bytes to a file.
void BM_PlainWritePage(benchmark::State& state) {
  // The size is fixed by the benchmark's argument, not taken from a made page; compare it with
  // page_bytes of BM_LongCasePage before reading one time against the other.
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  const std::string path = (TheSets().dir.path() / "plain.html").string();
  for (auto _ : state) testsupport::PlainWrite(path, bytes);
}
BENCHMARK(BM_PlainWritePage)->Arg(200000)->Unit(benchmark::kMillisecond);

void ReportOut(benchmark::State& state, const fs::path& set, std::size_t pages) {
  fs::current_path(set);
  const rectool::ChartOptions chart = Defaults();
  const std::string out = (TheSets().dir.path() / "pages").string();
  rectool::ReportOptions o;
  o.outDir = out;
  o.chart = chart;
  std::ostringstream err;
  rectool::Messages messages(err);
  const unsigned threads = state.range(0) == 0 ? rectool::AllCores() : 1u;
  for (auto _ : state) benchmark::DoNotOptimize(rectool::RunReportAll(o, messages, threads));
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(out)) bytes += entry.file_size();
  state.counters["threads"] = threads;
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(pages + 1);
  state.counters["page_time"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  fs::remove_all(out);
}

void BM_ReportOutSamples(benchmark::State& state) {
  ReportOut(state, TheSets().samples, casemodel::SampleCases().size());
}
// Wall time is measured because the main thread's processor time would miss work done on other
// threads.
BENCHMARK(BM_ReportOutSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportOutThousand(benchmark::State& state) {
  ReportOut(state, TheSets().thousand, 1000);
}
BENCHMARK(BM_ReportOutThousand)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
