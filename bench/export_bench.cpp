// rectool's list and export at scale, each against a floor timed in the same place in the same
// run:
// - list of 10,000 and 100,000 recordings against the programs' own scan of the same folder;
// - export of 1,000 and 10,000 recordings of the sample kind (the simulated cases, over and over),
//   tables and CSV, on one thread and on every core, against a floor that writes the same files'
//   bytes in the same layout with plain open, write and close calls on as many threads.
// Places: "tmpfs" is /dev/shm where the machine has it, "disk" the directory the benchmark runs
// in (or REVIEW_BENCH_DISK when set).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/recording_list.hpp"
#include "drugview/drugdata_program.hpp"
#include "rectool/parallel.hpp"
#include "rectool/rectool.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "tools/case_model.hpp"
#include "tools/recording_files.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum Place { kTmpfs = 0, kDisk = 1 };
enum Kind { kTable = 0, kCsv = 1 };

fs::path PlaceRoot(int place) {
  std::error_code ec;
  if (place == kTmpfs && fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  if (place == kTmpfs) return fs::temp_directory_path();
  const char* disk = std::getenv("REVIEW_BENCH_DISK");
  return disk != nullptr ? fs::path(disk) : fs::current_path();
}

// A directory of its own below a place, removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(int place) {
    std::string pattern = (PlaceRoot(place) / "export_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using casemodel::CaseFiles;

const std::vector<CaseFiles>& Cases() {
  static const std::vector<CaseFiles> cases = [] {
    std::vector<CaseFiles> made;
    for (const casemodel::SampleCase& c : casemodel::SampleCases())
      made.push_back(casemodel::CaseFileBytes(c, casemodel::Simulate(c)));
    return made;
  }();
  return cases;
}

std::string StemOf(int i) {
  std::string digits = std::to_string(i);
  return "C" + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
}

// `count` recordings in ROOT/Recorder, recording i a copy of case i mod the number of cases, one
// second apart, with its drug data file beside it; `headersOnly` writes the headers alone.
void MakeRecordings(const fs::path& root, int count, bool headersOnly) {
  const fs::path recorder = root / "Recorder";
  fs::create_directories(recorder);
  const std::vector<CaseFiles>& cases = Cases();
  rectool::ForEachInParallel(
      static_cast<std::size_t>(count), rectool::AllCores(), [&](std::size_t i) {
        const CaseFiles& c = cases[i % cases.size()];
        const std::string stem = StemOf(static_cast<int>(i));
        const std::string r = (recorder / ("R" + stem + ".DAT")).string();
        const std::string d = (recorder / ("D" + stem + ".DAT")).string();
        const std::size_t header = 207;
        samples::WriteBinaryFile(r, headersOnly ? c.recorder.substr(0, header) : c.recorder);
        samples::WriteBinaryFile(d, headersOnly ? std::string() : c.drugs);
        samples::SetFileTime(r, 700000000 + static_cast<long>(i));
      });
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Runs rectool with `args` after "rectool --dir ROOT"; its exit code.
int Rectool(const fs::path& root, std::vector<std::string> args, std::string* output = nullptr) {
  args.insert(args.begin(), {"rectool", "--dir", root.string()});
  std::ostringstream out, err;
  const int code = rectool::Run(args, out, err);
  if (output != nullptr) *output = out.str();
  return code;
}

// ---------------------------------------------------------------------------------------------
// list

struct ListFixture {
  int place = -1;
  int count = 0;
  std::unique_ptr<ScratchDir> dir;
};
ListFixture& TheListFixture(int place, int count) {
  static ListFixture f;
  if (f.place != place || f.count != count) {
    f.dir.reset();
    f.dir = std::make_unique<ScratchDir>(place);
    MakeRecordings(f.dir->path(), count, true);
    f.place = place;
    f.count = count;
  }
  return f;
}

std::map<std::pair<int, int>, double> scanSeconds;  // by place and count

// The programs' own scan of the folder: every header read into the recording list.
void BM_ProgramScan(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  ListFixture& f = TheListFixture(place, count);
  shell::UseProgram(drugview::DrugDataProgram());
  const fs::path previous = fs::current_path();
  fs::current_path(f.dir->path());
  Clock::duration total{};
  for (auto _ : state) {
    catalogue::FreeRecordingList();
    const Clock::time_point start = Clock::now();
    catalogue::ScanRecordings();
    total += Clock::now() - start;
    benchmark::DoNotOptimize(catalogue::listHead);
  }
  catalogue::FreeRecordingList();
  fs::current_path(previous);
  scanSeconds[{place, count}] = Seconds(total) / static_cast<double>(state.iterations());
}

void BM_List(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  ListFixture& f = TheListFixture(place, count);
  const std::string listPath = (f.dir->path() / "list.txt").string();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (Rectool(f.dir->path(), {"list", "-o", listPath}) != 0) state.SkipWithError("list failed");
    total += Clock::now() - start;
  }
  // Every recording is listed with its drug data file found.
  std::string text;
  {
    std::ifstream in(listPath, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t withDrugFile = 0;
  for (std::size_t at = text.find("  DC0"); at != std::string::npos;
       at = text.find("  DC0", at + 1))
    ++withDrugFile;
  if (withDrugFile != static_cast<std::size_t>(count))
    state.SkipWithError("not every recording listed with its drug data file");
  const double seconds = Seconds(total) / static_cast<double>(state.iterations());
  const double scan = scanSeconds[{place, count}];
  if (scan > 0) state.counters["ratio_to_program_scan"] = seconds / scan;
}

void ListArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"place", "recordings"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ProgramScan)
    ->Apply(ListArgs)
    ->Iterations(3)
    ->Args({kTmpfs, 10000})
    ->Args({kTmpfs, 100000});
BENCHMARK(BM_List)->Apply(ListArgs)->Iterations(3)->Args({kTmpfs, 10000})->Args({kTmpfs, 100000});
BENCHMARK(BM_ProgramScan)->Apply(ListArgs)->Iterations(3)->Args({kDisk, 100000});
BENCHMARK(BM_List)->Apply(ListArgs)->Iterations(3)->Args({kDisk, 100000});

// ---------------------------------------------------------------------------------------------
// export

struct OutputFile {
  std::string path;  // below the output folder
  std::size_t bytes = 0;
};
struct ExportFixture {
  int place = -1;
  int count = 0;
  int kind = -1;
  std::unique_ptr<ScratchDir> dir;
  // What one export writes, by recording: the folders it makes and its files; the bytes of a
  // file are those of the same file of the first recording of its case.
  std::vector<std::vector<std::string>> folders;
  std::vector<std::vector<OutputFile>> files;
  std::vector<std::vector<std::string>> caseBytes;  // [case][file]
};

const char* FormatName(int kind) {
  return kind == kCsv ? "csv" : "table";
}

fs::path OutDir(const ExportFixture& f) {
  return f.dir->path() / "out";
}

// Which recording an output path belongs to: its stem is the first C and six digits in it.
int RecordingOf(const std::string& relative) {
  const std::size_t at = relative.find('C');
  if (at == std::string::npos) return -1;
  int r = -1;
  std::from_chars(relative.data() + at + 1, relative.data() + relative.size(), r);
  return r;
}

ExportFixture& TheExportFixture(int place, int count, int kind) {
  static ExportFixture f;
  if (f.place == place && f.count == count && f.kind == kind) return f;
  if (f.place != place || f.count != count) {
    f.dir.reset();
    f.dir = std::make_unique<ScratchDir>(place);
    MakeRecordings(f.dir->path(), count, false);
  }
  f.place = place;
  f.count = count;
  f.kind = kind;
  // The layout and bytes come from an export itself, so that the floor writes what it writes.
  std::error_code ec;
  fs::remove_all(OutDir(f), ec);
  if (Rectool(f.dir->path(),
              {"export", "--out", OutDir(f).string(), "--format", FormatName(kind)}) != 0)
    std::abort();
  f.folders.assign(static_cast<std::size_t>(count), {});
  f.files.assign(static_cast<std::size_t>(count), {});
  const std::size_t cases = Cases().size();
  f.caseBytes.assign(cases, {});
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(OutDir(f))) {
    const std::string relative = fs::relative(e.path(), OutDir(f)).string();
    const int r = RecordingOf(relative);
    if (r < 0 || r >= count) std::abort();
    if (e.is_directory()) {
      f.folders[static_cast<std::size_t>(r)].push_back(relative);
    } else {
      f.files[static_cast<std::size_t>(r)].push_back({relative, e.file_size()});
    }
  }
  for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
    std::sort(f.folders[r].begin(), f.folders[r].end());
    std::sort(f.files[r].begin(), f.files[r].end(),
              [](const OutputFile& a, const OutputFile& b) { return a.path < b.path; });
  }
  for (std::size_t c = 0; c < cases && c < static_cast<std::size_t>(count); ++c) {
    for (const OutputFile& file : f.files[c]) {
      std::string bytes(file.bytes, '\0');
      const int fd = open((OutDir(f) / file.path).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
      close(fd);
      f.caseBytes[c].push_back(std::move(bytes));
    }
  }
  return f;
}

// The floor: the same folders and files with the same bytes, each file one open, one write and
// one close, the recordings shared out over `threads` threads as export shares them.
void PlainExport(const ExportFixture& f, unsigned threads) {
  const std::string out = OutDir(f).string();
  mkdir(out.c_str(), 0777);
  const std::size_t cases = f.caseBytes.size();
  rectool::ForEachInParallel(f.files.size(), threads, [&](std::size_t r) {
    for (const std::string& folder : f.folders[r]) mkdir((out + "/" + folder).c_str(), 0777);
    const std::vector<std::string>& bytes = f.caseBytes[r % cases];
    for (std::size_t i = 0; i < f.files[r].size(); ++i) {
      const int fd = open((out + "/" + f.files[r][i].path).c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 ||
          write(fd, bytes[i].data(), bytes[i].size()) != static_cast<ssize_t>(bytes[i].size()))
        std::abort();
      close(fd);
    }
  });
}

unsigned Cores() {
  return rectool::AllCores();
}

// Seconds a run, by what ran: floor or export, and threads.
std::map<std::tuple<int, int, int, bool, unsigned>, double> runSeconds;

template <class Run>
double Timed(benchmark::State& state, ExportFixture& f, Run run) {
  Clock::duration total{};
  for (auto _ : state) {
    // Into an empty folder each time, as a first export goes, with nothing of the run before
    // still on its way to the disk; that preparation is not part of the time.
    std::error_code ec;
    fs::remove_all(OutDir(f), ec);
    sync();
    const Clock::time_point start = Clock::now();
    run();
    const Clock::duration took = Clock::now() - start;
    state.SetIterationTime(Seconds(took));
    total += took;
  }
  return Seconds(total) / static_cast<double>(state.iterations());
}

unsigned ThreadsOf(const benchmark::State& state) {
  return state.range(3) == 0 ? Cores() : static_cast<unsigned>(state.range(3));
}

void BM_PlainExportFloor(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  const unsigned threads = ThreadsOf(state);
  ExportFixture& f = TheExportFixture(place, count, kind);
  const double seconds = Timed(state, f, [&] { PlainExport(f, threads); });
  runSeconds[{place, count, kind, false, threads}] = seconds;
  state.counters["threads"] = threads;
  const double one = runSeconds[{place, count, kind, false, 1}];
  if (threads != 1 && one > 0) state.counters["speedup"] = one / seconds;
}

void BM_Export(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  const unsigned threads = ThreadsOf(state);
  ExportFixture& f = TheExportFixture(place, count, kind);
  int code = 0;
  const double seconds = Timed(state, f, [&] {
    code = Rectool(f.dir->path(), {"export", "--out", OutDir(f).string(), "--format",
                                   FormatName(kind), "--jobs", std::to_string(threads)});
  });
  if (code != 0) state.SkipWithError("export failed");
  runSeconds[{place, count, kind, true, threads}] = seconds;
  state.counters["threads"] = threads;
  const double floor = runSeconds[{place, count, kind, false, threads}];
  if (floor > 0) state.counters["ratio_to_floor"] = seconds / floor;
  const double one = runSeconds[{place, count, kind, true, 1}];
  const double floorOne = runSeconds[{place, count, kind, false, 1}];
  if (threads != 1 && one > 0) {
    state.counters["speedup"] = one / seconds;
    // The goal is at least 0.6 of what the floor gains from the same threads.
    if (floorOne > 0 && floor > 0)
      state.counters["speedup_to_floor_speedup"] = (one / seconds) / (floorOne / floor);
  }
}

// Floor and export side by side for each case: one thread, then all (0).
void ExportCases(int place, int count, int iterations) {
  for (int kind : {kTable, kCsv}) {
    for (int threads : {1, 0}) {
      for (auto* run : {&BM_PlainExportFloor, &BM_Export}) {
        const std::string name = run == &BM_Export ? "BM_Export" : "BM_PlainExportFloor";
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->ArgNames({"place", "recordings", "csv", "threads"})
            ->Args({place, count, kind, threads})
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
      }
    }
  }
}

const bool registered = [] {
  ExportCases(kTmpfs, 1000, 3);
  ExportCases(kTmpfs, 10000, 2);
  ExportCases(kDisk, 1000, 3);
  ExportCases(kDisk, 10000, 2);
  return true;
}();

}  // namespace
