// rectool kept to one thread, by --jobs 1 or by RECTOOL_JOBS=1 in its environment, seen from
// outside: while it writes a long table into a pipe that is not read, the system counts its
// threads. Without the setting the same runs show more than one, so that the count would show
// a thread started anywhere, the background writer's included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

namespace fs = std::filesystem;

std::string RecordingBytes(int samples) {
  std::string bytes = samples::RecorderHeaderBytes(samples::HeaderFields{});
  for (int i = 0; i < samples; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(i * 2);
    s.heartRate = static_cast<std::int16_t>(60 + i % 40);
    s.temperature = 36.5f + static_cast<float>(i % 5) / 10.0f;
    bytes += samples::SampleRecordBytes(s);
  }
  return bytes;
}

std::size_t ThreadsOf(pid_t pid) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ec), end;
       !ec && task != end; task.increment(ec))
    ++count;
  return count;
}

struct CountedRun {
  int status = -1;
  std::size_t mostThreads = 0;
  std::size_t bytes = 0;
};

// rectool with `args` and RECTOOL_JOBS set to `jobs` (unset when empty), its standard output a
// pipe read only once it has been written to for a while: the most threads it was seen with.
CountedRun RunCounted(const std::vector<std::string>& args, const std::string& jobs) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (jobs.empty())
      unsetenv("RECTOOL_JOBS");
    else
      setenv("RECTOOL_JOBS", jobs.c_str(), 1);
    std::vector<std::string> argv = {RECTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(out[1]);
  CountedRun run;
  // From the start until a while after the first bytes: by then the pipe is full and every
  // thread that writes or makes what is written waits, alive.
  pollfd ready{out[0], POLLIN, 0};
  const auto start = std::chrono::steady_clock::now();
  auto until = start + std::chrono::seconds(20);
  bool written = false;
  while (std::chrono::steady_clock::now() < until) {
    run.mostThreads = std::max(run.mostThreads, ThreadsOf(pid));
    if (!written && poll(&ready, 1, 0) == 1) {
      written = true;
      until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    }
  }
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    run.bytes += static_cast<std::size_t>(n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(OneThread, NothingStartsAThreadWhenKeptToOne) {
  const testsupport::WorkDir dir;
  for (const char* name : {"RA.DAT", "RB.DAT", "RC.DAT"})
    dir.Write(std::string("Recorder/") + name, RecordingBytes(20000));
  struct Case {
    std::vector<std::string> args;
    std::string jobs;  // RECTOOL_JOBS
    bool one;
  };
  const std::vector<Case> cases = {
      {{"vitals", "RA.DAT"}, "", false},        // the table's blocks and its background writer
      {{"vitals", "RA.DAT"}, "1", true},        //
      {{"dataset", "--jobs", "1"}, "", true},   //
      {{"dataset", "--jobs", "4"}, "1", true},  // the environment wins over the command line
  };
  for (const Case& c : cases) {
    const CountedRun run = RunCounted(c.args, c.jobs);
    const std::string what = c.args[0] + " " + c.args.back() + " RECTOOL_JOBS=" + c.jobs;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_GT(run.bytes, std::size_t{1} << 20) << what;
    if (c.one)
      EXPECT_EQ(run.mostThreads, 1u) << what;
    else
      EXPECT_GT(run.mostThreads, 1u) << what;
  }
}

}  // namespace
