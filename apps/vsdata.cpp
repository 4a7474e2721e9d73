// vsdata: lists the simulator's recordings and writes the chosen vital signs out as a table.
#include "shell/command_line.hpp"
#include "vsexport/vsdata_program.hpp"

int main(int argc, char** argv) {
  shell::Program program = vsexport::VsDataProgram();
  program.summary = "Writes a recording's chosen vital signs to a text table, one line per sample.";
  return shell::RunProgram(program, argc, argv);
}
