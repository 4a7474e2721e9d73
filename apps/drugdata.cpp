// drugdata: lists the simulator's recordings, plots a drug's concentrations and writes them out.
#include "drugview/drugdata_program.hpp"
#include "shell/command_line.hpp"

int main(int argc, char** argv) {
  shell::Program program = drugview::DrugDataProgram();
  program.summary = "Plots a recording's drug concentrations and writes them to a text table.";
  return shell::RunProgram(program, argc, argv);
}
