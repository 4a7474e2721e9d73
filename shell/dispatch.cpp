/*
 * Turns a button press on a screen region into an action. The region picks the handler, the row
 * picks the item, and the work is done by the program's hooks, by panel drawing or by setting
 * quitRequested, which the main loop tests on each pass. Presses on inactive regions or disabled
 * menu items do nothing.
 */
#include "shell/dispatch.hpp"

#include "shell/frame.hpp"
#include "shell/menus.hpp"
#include "shell/program.hpp"

namespace shell {

void DispatchCommand(const PointerEvent& event) {
  if (event.region >= kRegionCount || !regions[event.region].active) return;
  const Program& p = TheProgram();
  switch (event.region) {
    case kMainPanel:
      MainPanelCommand(event);
      break;
    case kListPanel:
      Call(p.listCommand, event);
      break;
    case kOptionsPanel:
      if (event.row == 1 || p.optionsAnyRow) Call(p.optionsCommand, event);
      break;
    case kRecordingPanel:
      Call(p.loadRecording, event);
      break;
    case kFileOptionsPanel:
      FileOptionsCommand(event);
      break;
    default:
      break;
  }
}

void MainPanelCommand(const PointerEvent& event) {
  const int row = event.row;
  // The range test comes first because the row can exceed the table's last index.
  if (row < 1 || row > 3 || !mainItems[static_cast<std::size_t>(row)].enabled) return;
  const Program& p = TheProgram();
  switch (row) {
    case 1:
      HidePointer();
      ClearPanels();
      Call(p.drawRecordingPanel);
      DrawFileOptionsPanel();
      ShowPointer();
      break;
    case 2:
      HidePointer();
      ClearPanels();
      Call(p.showList);
      ShowPointer();
      break;
    default:
      quitRequested = true;
      break;
  }
}

void FileOptionsCommand(const PointerEvent& event) {
  const int row = event.row;
  if (row < 1 || row > 2 || !fileOptionsItems[static_cast<std::size_t>(row)].enabled) return;
  Call(row == 1 ? TheProgram().nextPage : TheProgram().previousPage);
}

}  // namespace shell
