// rectool: every recording's data from the command line, in the programs' own tables and in
// CSV and JSON.
#include "rectool/rectool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/temporary_cleanup.hpp"

namespace {

// A standard descriptor that was closed before the start would be the next file opened, and
// what is meant for the terminal would land in a table. Each closed one is taken by /dev/null
// opened for reading only, so that a write to it still fails, as it did closed, and is reported.
void HoldClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  // Before any writer thread starts: a signal then leaves no hidden temporary behind.
  platform::RemoveTemporariesOnSignals();
  try {
    const std::vector<std::string> args(argv, argv + argc);
    return rectool::Run(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
  } catch (...) {
    // The command could not even start (once it has, it says its own failures): said in words
    // that need no memory.
    static constexpr char kText[] = "rectool: Out of memory! Nothing was done.\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
    return 1;
  }
}
