#include "vsexport/vsdata_program.hpp"

#include "catalogue/recording_panel.hpp"

namespace vsexport {

shell::Program VsDataProgram() {
  shell::Program p;
  p.name = "vsdata";
  p.mainTitle = "VSData";
  p.mainTitleOffset = 32;
  p.secondItem = " Vital Signs    ";
  p.region2 = {100, 510, 150, 190, 21, false};
  p.optionsBarLeftInset = 4;
  p.optionsBarRightInset = 2;
  p.optionsAnyRow = true;
  catalogue::Attach(p);
  return p;
}

}  // namespace vsexport
