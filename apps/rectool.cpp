// rectool: every recording's data from the command line, in the programs' own tables and in
// CSV and JSON.
#include "rectool/rectool.hpp"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return rectool::Run(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
