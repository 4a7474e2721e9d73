#pragma once
#include "shell/program.hpp"

namespace vsexport {
// The description of vsdata that its main hands to the shell.
shell::Program VsDataProgram();
}  // namespace vsexport
