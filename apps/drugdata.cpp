// drugdata: lists the simulator's recordings, plots a drug's concentrations and writes them out.
#include "drugview/drugdata_program.hpp"
#include "shell/frame.hpp"

int main() {
  return shell::RunProgram(drugview::DrugDataProgram());
}
