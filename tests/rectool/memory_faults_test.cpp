// The batch commands with their allocations failing, one at a time or from one on, walked
// through the whole run: whatever fails, each ends (no hang, no abort) with the files of a run
// without failures, or with exit code 1 and every recording whose output is missing or
// incomplete named. A build of rectool whose allocation fails on request makes this the same
// on every run, where a limit on the address space fails wherever the machine's load puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rectool_process.hpp"
#include "tests/support/scenario.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Files;
using testsupport::Outcome;
using testsupport::Process;
using testsupport::RunSettings;

struct Command {
  std::string name;
  std::vector<std::string> args;  // "OUT" stands for the run's output
  bool folder;                    // OUT is a folder with each recording's outputs in it
  std::string recording = "";     // the one recording of a command of one: naming it names all
};

// The recording an output file of a folder belongs to ("RCASE05/vitals.txt", "RCASE05.html"),
// or "" for one of the whole run (index.html).
std::string RecordingOf(const std::string& file) {
  const std::string stem = file.substr(0, file.find_first_of("/."));
  return stem == "index" ? "" : stem;
}

// A table's lines by the recording in their first field, the heading under "".
std::map<std::string, std::string> LinesByRecording(const std::string& table) {
  std::map<std::string, std::string> lines;
  std::istringstream in(table);
  bool heading = true;
  for (std::string line; std::getline(in, line); heading = false)
    lines[heading ? "" : line.substr(0, line.find(','))] += line + '\n';
  return lines;
}

// The recordings whose output differs between the two runs; "" stands for the output as a
// whole (a table not written, an index).
std::set<std::string> Differing(const std::map<std::string, std::string>& want,
                                const std::map<std::string, std::string>& got) {
  std::set<std::string> keys;
  for (const auto& [k, v] : want) keys.insert(k);
  for (const auto& [k, v] : got) keys.insert(k);
  std::set<std::string> differing;
  for (const std::string& k : keys) {
    const auto w = want.find(k), g = got.find(k);
    if (w == want.end() || g == got.end() || w->second != g->second) differing.insert(k);
  }
  return differing;
}

class MemoryFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLES) + " . >/dev/null").c_str()), 0);
  }

  // The outputs of one run, keyed by recording; `err` must name each recording that differs
  // from `want`, and the output itself when it differs as a whole.
  static std::map<std::string, std::string> Outputs(const Command& c, const fs::path& out) {
    if (c.folder) {
      std::map<std::string, std::string> byRecording;
      for (const auto& [file, bytes] : Files(out))
        byRecording[RecordingOf(file)] += file + '\n' + bytes;
      return byRecording;
    }
    if (!fs::exists(out)) return {};
    return LinesByRecording(testsupport::ReadAll(out));
  }

  static std::vector<std::string> WithOut(const Command& c, const std::string& out) {
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("OUT"), out);
    return args;
  }

  // Runs `c` with allocation `n` failing (from n on when `from`); checks the outcome against
  // `want`; true when no allocation failed any more, the run being past its last one.
  bool Check(const Command& c, const std::map<std::string, std::string>& want, long n, bool from) {
    const std::string setting = std::to_string(n) + (from ? "-" : "");
    return Check(c, want, c.name + "-" + std::to_string(n) + (from ? "-on" : ""),
                 RunSettings{testsupport::Stdout::File, 0, RECTOOL_FAILING, setting},
                 c.name + " with allocation " + setting + " failing") &&
           from;
  }

  // Runs `c` into `out` as `settings` say and checks the outcome against `want`; true when
  // nothing failed.
  bool Check(const Command& c, const std::map<std::string, std::string>& want,
             const std::string& out, const RunSettings& settings, const std::string& what) {
    const Outcome run = Process(WithOut(c, out), settings).Wait(std::chrono::seconds(60));
    EXPECT_TRUE(run.status == 0 || run.status == 1) << what << ": status " << run.status << "\n"
                                                    << run.err;
    const std::map<std::string, std::string> got = Outputs(c, out);
    const std::set<std::string> differing = Differing(want, got);
    if (run.status == 0) {
      EXPECT_TRUE(differing.empty()) << what << ": exit 0 with outputs that differ, first "
                                     << (differing.empty() ? "" : *differing.begin());
    } else if (run.status == 1) {
      // An output failed as a whole names itself, and so every recording in it.
      const bool wholeNamed =
          run.err.find("rectool: " + out + ": ") != std::string::npos ||
          (run.err == "rectool: Out of memory! Nothing was done.\n" && !fs::exists(out)) ||
          (!c.recording.empty() && run.err.find("rectool: " + c.recording) != std::string::npos);
      std::string unnamed;
      // A folder's index differs with the recordings it lists; they are named themselves.
      const bool indexCovered = c.folder && differing.size() > 1;
      for (const std::string& recording : differing)
        if (!wholeNamed && !(recording.empty() && indexCovered) &&
            (recording.empty() || run.err.find(recording) == std::string::npos))
          unnamed += " " + (recording.empty() ? out : recording);
      EXPECT_EQ(unnamed, "") << what << ": these differ and are not named in\n" << run.err;
    }
    // What export counts is what is on the disk; it may say nothing only where it wrote nothing.
    if (c.name.rfind("export", 0) == 0 && run.status <= 1) {
      const std::size_t files = Files(out).size();
      if (files != 0 || !run.out.empty()) {
        EXPECT_NE(run.out.find(", " + std::to_string(files) + " file"), std::string::npos)
            << what << ": " << files << " files on the disk, summary " << run.out;
      }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    return run.status == 0 && run.err.empty() && differing.empty();
  }

  testsupport::WorkDir dir;
};

TEST_F(MemoryFaultsTest, EveryRecordingIsWrittenOrNamedWhateverAllocationFails) {
  const std::vector<Command> commands = {
      {"list", {"list", "--details", "--format", "csv", "-o", "OUT"}, false},
      {"export1", {"export", "--out", "OUT", "--jobs", "1"}, true},
      {"export4", {"export", "--out", "OUT", "--jobs", "4"}, true},
      {"dataset", {"dataset", "--signs", "hr,spo2", "-o", "OUT"}, false},
      {"report", {"report", "--out", "OUT"}, true},
      {"vitals", {"vitals", "RCASE05", "--format", "csv", "-o", "OUT"}, false, "RCASE05"},
  };
  for (const Command& c : commands) {
    const Outcome free = testsupport::Rectool(WithOut(c, c.name + "-free"));
    ASSERT_EQ(free.status, 0) << c.name << "\n" << free.err;
    const std::map<std::string, std::string> want = Outputs(c, c.name + "-free");
    ASSERT_FALSE(want.empty()) << c.name;
    // Allocations 1, 2, 3, 4, 5, 6, 7, 8, 10, ... up to past the run's last one.
    for (long n = 1; n < 100'000'000; n = n * 9 / 8 + 1) {
      Check(c, want, n, false);
      if (Check(c, want, n, true)) break;
    }
  }
}

// The same under limits on the address space, as clusters and shared servers set them, on a
// folder of many recordings and on several threads: where the limit falls differs from run to
// run, but never the rule.
TEST_F(MemoryFaultsTest, UnderAddressSpaceLimitsEveryRecordingIsWrittenOrNamed) {
  // 86 recordings: the samples twice over.
  for (const auto& e : fs::directory_iterator("Recorder")) {
    const std::string name = e.path().filename().string();
    fs::copy_file(e.path(), "Recorder/" + name.substr(0, 1) + "X" + name.substr(1));
  }
  for (const char* jobs : {"2", "5", "15"}) {
    const std::vector<Command> commands = {
        {"export", {"export", "--out", "OUT", "--jobs", jobs}, true},
        {"dataset", {"dataset", "-o", "OUT", "--jobs", jobs}, false},
        {"report", {"report", "--out", "OUT", "--jobs", jobs}, true},
    };
    for (const Command& c : commands) {
      const Outcome free = testsupport::Rectool(WithOut(c, c.name + "-free"));
      ASSERT_EQ(free.status, 0) << c.name << "\n" << free.err;
      const std::map<std::string, std::string> want = Outputs(c, c.name + "-free");
      for (const rlim_t megabytes : {24, 40, 80, 160}) {
        const std::string at = std::to_string(megabytes) + " MB, " + jobs + " jobs";
        Check(c, want, c.name + "-" + std::to_string(megabytes),
              RunSettings{testsupport::Stdout::File, megabytes << 20, "", ""},
              c.name + " at " + at);
      }
      std::error_code ec;
      fs::remove_all(c.name + "-free", ec);
    }
  }
}

}  // namespace
