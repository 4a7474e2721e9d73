#include "shell/command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"
#include "review_version.hpp"
#include "shell/frame.hpp"

namespace shell {
namespace {

// Bad command lines end here, never with a window.
constexpr int kUsageError = 2;

void Usage(const Program& program, std::ostream& to) {
  to << "Usage: " << program.name << " [FOLDER]\n"
     << program.summary << "\n"
     << "The recordings are read from the Recorder folder in FOLDER (by default the current\n"
     << "folder); config.asc is read and the tables are written there too.\n"
     << "\n"
     << "Keys in the window:\n"
     << "  F12        save the screen as " << program.name << "-001.png, -002.png, ...\n"
     << "  Alt+Enter  full screen on or off\n"
     << "\n"
     << "Options:\n"
     << "  --help     show this help and end\n"
     << "  --version  show the version and end\n";
}

// Enters the folder, which must hold the recordings; false with a one-line reason.
bool EnterFolder(const Program& program, const std::string& folder, std::ostream& err) {
  if (chdir(folder.c_str()) != 0) {
    err << program.name << ": cannot enter " << folder << ": " << std::strerror(errno) << '\n';
    return false;
  }
  // Found the way the scan finds it: without regard to case.
  std::error_code error;
  if (!std::filesystem::is_directory(platform::HostPath("Recorder"), error)) {
    err << program.name << ": " << folder << " holds no Recorder folder\n";
    return false;
  }
  return true;
}

}  // namespace

std::optional<int> TakeCommandLine(const Program& program, int argc, const char* const* argv,
                                   std::ostream& out, std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") {
    Usage(program, out);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    out << program.name << ' ' << review::kVersion << '\n';
    return 0;
  }
  // A folder; "--" before it lets its name begin with a minus sign.
  const bool marked = first == "--";
  if (argc != (marked ? 3 : 2) || (!marked && first.starts_with('-'))) {
    Usage(program, err);
    return kUsageError;
  }
  if (!EnterFolder(program, argv[marked ? 2 : 1], err)) return kUsageError;
  return std::nullopt;
}

int RunProgram(const Program& program, int argc, const char* const* argv) {
  if (const std::optional<int> end = TakeCommandLine(program, argc, argv, std::cout, std::cerr))
    return *end;
  return RunProgram(program);
}

}  // namespace shell
