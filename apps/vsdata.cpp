// vsdata: lists the simulator's recordings and writes the chosen vital signs out as a table.
#include "shell/frame.hpp"
#include "vsexport/vsdata_program.hpp"

int main() {
  return shell::RunProgram(vsexport::VsDataProgram());
}
