#pragma once
// The built rectool run as a process of its own, as a user runs it: its exit status, what it
// wrote on its standard output and error, under a memory limit or with an allocation made to
// fail, and ended when it runs past a time limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class Stdout { File, Full, Closed };

struct Outcome {
  int status = -1;  // the exit code, or 128 + the signal that ended it, as a shell sees it
  std::string out;
  std::string err;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// Every file below `dir`, by its path relative to it, with its bytes.
inline std::map<std::string, std::string> Files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), dir).string()] = ReadAll(e.path());
  return files;
}

struct RunSettings {
  Stdout out = Stdout::File;
  rlim_t addressSpace = 0;  // 0: no limit
  std::string program;      // empty: the built rectool
  std::string failNew;      // REVIEW_FAIL_NEW for a program built with failing allocation
};

// A program in a process of its own, in the current directory.
class Process {
 public:
  explicit Process(const std::vector<std::string>& args, Stdout out = Stdout::File,
                   rlim_t addressSpace = 0)
      : Process(args, RunSettings{out, addressSpace, "", ""}) {}
  Process(const std::vector<std::string>& args, const RunSettings& settings)
      : outPath_(Beside(".out")), errPath_(Beside(".err")) {
    std::vector<std::string> argv = {settings.program.empty() ? RECTOOL : settings.program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ != 0) return;
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    if (settings.out == Stdout::Closed) {
      close(STDOUT_FILENO);
    } else {
      const int fd = settings.out == Stdout::Full
                         ? open("/dev/full", O_WRONLY)
                         : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, STDOUT_FILENO);
    }
    if (settings.addressSpace != 0) {
      const rlimit limit{settings.addressSpace, settings.addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (!settings.failNew.empty()) setenv("REVIEW_FAIL_NEW", settings.failNew.c_str(), 1);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0 && !waited_) Wait();
    std::error_code ec;
    std::filesystem::remove(outPath_, ec);
    std::filesystem::remove(errPath_, ec);
  }

  void Signal(int signal) const { kill(pid_, signal); }
  // Waits for the end; a process still running after `limit` is killed (status 128 + 9).
  Outcome Wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waited_ = true;
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(outPath_);
    run.err = ReadAll(errPath_);
    return run;
  }

 private:
  static std::filesystem::path Beside(const char* suffix) {
    const std::filesystem::path here = std::filesystem::current_path();
    return here / ".." / (here.filename().string() + suffix);
  }

  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline Outcome Rectool(const std::vector<std::string>& args, Stdout out = Stdout::File,
                       rlim_t addressSpace = 0) {
  return Process(args, out, addressSpace).Wait();
}

}  // namespace testsupport
