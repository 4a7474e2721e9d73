#pragma once
// The programs' command line: an optional folder to start in, --help and --version. Everything
// is answered before graphics start, so none of it needs a display.
#include <optional>
#include <ostream>

#include "shell/program.hpp"

namespace shell {

// Gives the exit code when the program ends here (help or version shown, or a bad command line
// reported), or nothing when it is to start, in FOLDER when one was given.
std::optional<int> TakeCommandLine(const Program& program, int argc, const char* const* argv,
                                   std::ostream& out, std::ostream& err);

// What each program's main runs: the command line, then the program.
int RunProgram(const Program& program, int argc, const char* const* argv);

}  // namespace shell
