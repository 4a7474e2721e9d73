/*
 * Fills in the record that describes vsdata to the shell: titles, layout and the functions to be
 * called back.
 */
#include "vsexport/vsdata_program.hpp"

#include "catalogue/recording_panel.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"
#include "vsexport/vital_sign_table.hpp"

namespace vsexport {
namespace {

void ResetState() {
  ReleaseTimeline();
  ResetVitalSignSelection();
}

// Unlike ResetState, keeps the cell numbers and drops only the ticks.
void ResetForLoading() {
  ReleaseTimeline();
  ClearVitalSignTicks();
}

}  // namespace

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
  // Attached before the assignments below, so those win for a field set by both.
  catalogue::Attach(p);
  p.resetState = ResetState;
  p.resetForLoading = ResetForLoading;
  p.releaseAtEnd = ReleaseTimeline;
  p.showList = DrawVitalSignPanel;
  p.listCommand = ToggleVitalSign;
  p.optionsCommand = OutputData;
  p.listCell = VitalSignListCell;
  return p;
}

}  // namespace vsexport
