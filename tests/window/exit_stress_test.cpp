// Exit Program under full processor load, many times over: every run must end with exit code 0
// and nothing on standard error. The display server is starved along with everything else, so
// the requests of the program's display connections reach it late and out of step, which is
// when a window's end could race with what the program still had in flight.
//
// EXIT_STRESS_CYCLES sets the cycles for each program (10 by default; hundreds by hand).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "rectool/parallel.hpp"
#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"

namespace {

using namespace testsupport;

// Busy loops, two for every core the test may run on so that none is ever free, started with
// the object and stopped when it goes. The cores are those of the process's CPU mask, not the
// machine's: under taskset or a container's cpuset, loops for the whole machine would only
// make the test slower.
class CpuLoad {
 public:
  CpuLoad() {
    std::fflush(nullptr);  // nothing buffered may be written twice
    const unsigned count = 2 * rectool::AllCores();
    for (unsigned i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // A loop must never outlive the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(0);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) hogs_.push_back(pid);
    }
  }
  ~CpuLoad() {
    for (const pid_t pid : hogs_) kill(pid, SIGKILL);
    for (const pid_t pid : hogs_) waitpid(pid, nullptr, 0);
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;
  std::size_t Count() const { return hogs_.size(); }

 private:
  std::vector<pid_t> hogs_;
};

int Cycles() {
  const char* text = std::getenv("EXIT_STRESS_CYCLES");
  char* end = nullptr;
  const long n = text != nullptr ? std::strtol(text, &end, 10) : 0;
  return n > 0 && n <= 100000 && *end == '\0' ? static_cast<int>(n) : 10;
}

TEST(ExitUnderLoad, EveryExitEndsWithCodeZeroAndNothingOnStandardError) {
  const int cycles = Cycles();
  CpuLoad load;
  for (const char* env : {"DRUGDATA", "VSDATA"}) {
    int started = 0, failed = 0;
    for (int i = 0; i < cycles; ++i) {
      WorkDir dir;
      std::ofstream(dir.path() / "config.asc", std::ios::binary) << "MONITOR COLOR\r\n";
      std::filesystem::create_directory(dir.path() / "Recorder");
      RunningProgram program(env, dir.path().string());
      if (!program.HasWindow()) {
        // A program that ended before its window came failed to start; one still starting
        // after a minute is only slow under this load, which is not a verdict.
        const int code = program.WaitForExit(0);
        if (code >= 0)
          ADD_FAILURE() << env << " cycle " << i + 1 << " ended before its window, exit code "
                        << code << ", stderr:\n"
                        << program.Stderr() << "stdout:\n"
                        << program.Stdout();
        continue;
      }
      ++started;
      program.Click(60, 80);  // Exit Program
      const int code = program.WaitForExit(60);
      const std::string err = program.Stderr();
      if (code != 0 || !err.empty()) {
        ++failed;
        ADD_FAILURE() << env << " cycle " << i + 1 << ": exit code " << code << ", stderr:\n"
                      << err;
      }
    }
    std::cout << env << ": " << failed << " of " << started << " exits failed (" << cycles
              << " cycles, " << load.Count() << " busy loops)" << std::endl;
    // Nearly every cycle must have reached its window, or the figure means nothing.
    EXPECT_GE(started * 10, cycles * 9) << env;
  }
}

}  // namespace
