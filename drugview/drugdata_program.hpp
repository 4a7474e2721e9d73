#pragma once
#include "shell/program.hpp"

namespace drugview {
// The description of drugdata that its main hands to the shell.
shell::Program DrugDataProgram();
}  // namespace drugview
