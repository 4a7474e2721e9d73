// Both built programs on the command line, with no display at all: help, version, a folder to
// start in, and every bad command line ending with exit code 2 before any window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program in `dir` with `arguments` (already quoted for the shell), without a display.
Outcome RunProgramIn(const char* env, const fs::path& dir, const std::string& arguments) {
  const std::string code =
      Shell("cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + ProgramPath(env) +
            "' " + arguments + " >out.log 2>err.log; echo $?");
  return {std::stoi(code), ReadAll(dir / "out.log"), ReadAll(dir / "err.log")};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(CommandLine, BothPrograms) {
  // The working directory holds no config.asc: a program that did not enter its folder would
  // say so on standard error.
  WorkDir dir;
  WriteFile(dir.path() / "cases" / "config.asc", "MONITOR COLOR\r\n");
  fs::create_directories(dir.path() / "cases" / "recorder");  // found without regard to case
  WriteFile(dir.path() / "-dash" / "config.asc", "MONITOR COLOR\r\n");
  fs::create_directories(dir.path() / "-dash" / "Recorder");
  fs::create_directories(dir.path() / "empty");
  WriteFile(dir.path() / "plain", "x");
  const std::string noGraphics = "Incorrect or No Graphics Driver\n";

  for (const std::string program : {"drugdata", "vsdata"}) {
    const char* env = program == "drugdata" ? "DRUGDATA" : "VSDATA";
    const std::string usage = "Usage: " + program + " [FOLDER]\n";
    struct Case {
      std::string arguments;
      int exitCode;
      // Exactly, or "usage" and "version" for those texts, or "started" for a program that
      // started in its folder: it found config.asc there (graphics libraries may still talk).
      std::string out;
      std::string err;
    } const cases[] = {
        {"--help", 0, "usage", ""},
        {"--version", 0, "version", ""},
        {"cases", 1, noGraphics, "started"},
        {"'" + (dir.path() / "cases").string() + "/'", 1, noGraphics, "started"},
        {"-- -dash", 1, noGraphics, "started"},
        {"missing", 2, "", program + ": cannot enter missing: No such file or directory\n"},
        {"plain", 2, "", program + ": cannot enter plain: Not a directory\n"},
        {"''", 2, "", program + ": cannot enter : No such file or directory\n"},
        {"empty", 2, "", program + ": empty holds no Recorder folder\n"},
        {"-dash", 2, "", "usage"},
        {"--bogus", 2, "", "usage"},
        {"-h", 2, "", "usage"},
        {"cases cases", 2, "", "usage"},
        {"--help --version", 2, "", "usage"},
        {"--version cases", 2, "", "usage"},
        {"--", 2, "", "usage"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.arguments);
      const Outcome o = RunProgramIn(env, dir.path(), c.arguments);
      EXPECT_EQ(o.exitCode, c.exitCode);
      for (auto [got, want] : {std::pair{o.out, c.out}, {o.err, c.err}}) {
        if (want == "usage") {
          EXPECT_TRUE(got.starts_with(usage)) << got;
          EXPECT_NE(got.find("F12"), std::string::npos) << got;
          EXPECT_NE(got.find("Alt+Enter"), std::string::npos) << got;
        } else if (want == "version") {
          EXPECT_TRUE(std::regex_match(got, std::regex(program + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
              << got;
        } else if (want == "started") {
          EXPECT_EQ(got.find("config.asc"), std::string::npos) << got;
        } else {
          EXPECT_EQ(got, want);
        }
      }
    }
  }
}

}  // namespace
