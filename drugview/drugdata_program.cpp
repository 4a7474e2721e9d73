#include "drugview/drugdata_program.hpp"

#include "catalogue/recording_panel.hpp"

namespace drugview {

shell::Program DrugDataProgram() {
  shell::Program p;
  p.name = "drugdata";
  p.mainTitle = "Drug Data";
  p.mainTitleOffset = 38;
  p.secondItem = " Drug List      ";
  p.region2 = {10, 630, 240, 340, 0, false};
  p.optionsBarLeftInset = 1;
  p.optionsBarRightInset = 1;
  p.optionsAnyRow = false;
  catalogue::Attach(p);
  return p;
}

}  // namespace drugview
