/*
 * Draws the titled panels and their items and keeps track of which items can be used. IsItem is
 * the gate: both drawing forms ask it first, so a disabled item or one in an inactive region is
 * not drawn. For an accepted item LookOf works out position and text, either from the item tables
 * or by asking the program's hooks, and the two forms paint it in different colours. Drawing a
 * titled panel sets its region's active flag and clearing drops it, which also stops pointer hits
 * there.
 */
#include "shell/menus.hpp"

#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/program.hpp"
#include "shell/regions.hpp"

namespace shell {

std::array<MenuItem, 4> mainItems;
std::array<MenuItem, 2> optionsItems;
std::array<MenuItem, 3> fileOptionsItems;

namespace {

struct ItemLook {
  int left;
  int right;
  int baseline;
  std::string text;
};

// Geometry and text of an item known to exist.
ItemLook LookOf(std::uint8_t region, std::int16_t column, std::int16_t row) {
  const ScreenRegion& r = regions[region];
  const Program& p = TheProgram();
  // With top 20 and title height 21, row 1 has its baseline at 20 + 21 + 14 + 1 = 56, inside the
  // pointer rows 46 to 59 that a titled panel's grid gives row 1.
  const int titledBaseline = r.top + r.titleHeight + 14 * row + 1;
  switch (region) {
    case kMainPanel:
      return {r.left + 1, r.right - 1, titledBaseline,
              mainItems[static_cast<std::size_t>(row)].text};
    case kListPanel: {
      bool selected = false;
      // Called without a null test, since IsItem has already rejected a missing hook; the return
      // value is dropped and only the tick is used.
      p.listCell(column, row, selected);
      const int left = column == 1 ? r.left + 9 : r.right - 167;
      return {left, left + 8, r.top + 20 + 12 * row, selected ? "x" : " "};
    }
    case kOptionsPanel:
      return {r.left + p.optionsBarLeftInset, r.right - p.optionsBarRightInset, titledBaseline,
              optionsItems[1].text};
    case kRecordingPanel: {
      bool loaded = false;
      p.recordingLine(row, loaded);
      return {r.left + 9, r.left + 17, r.top + 30 + 14 * (row - 1), loaded ? "x" : " "};
    }
    default:
      return {r.left + 4, r.right - 2, titledBaseline,
              fileOptionsItems[static_cast<std::size_t>(row)].text};
  }
}

// The offset is how far left of the panel's centre the title starts, and rows is the number of
// item rows tried, disabled ones included.
struct TitledPanel {
  std::uint8_t region;
  int offset;
  int rows;
};

void DrawTitledPanel(const TitledPanel& panel, const std::string& title) {
  HidePointer();
  ClearRegion(panel.region);
  ScreenRegion& r = regions[panel.region];
  platform::SetColour(colours[3]);
  platform::SetFillColour(colours[4]);
  // Must be set before the items are drawn, because IsItem refuses every item of an inactive
  // region.
  r.active = true;
  platform::Bar(r.left, r.top, r.right, r.bottom);
  platform::Rectangle(r.left, r.top, r.right, r.top + r.titleHeight);
  platform::SetColour(colours[1]);
  platform::OutTextXY((r.left + r.right) / 2 - panel.offset, r.top + r.titleHeight - 4, title);
  platform::SetColour(colours[3]);
  platform::Rectangle(r.left, r.top + r.titleHeight + 1, r.right, r.bottom);
  for (int row = 1; row <= panel.rows; ++row)
    DrawItemNormal(panel.region, 1, static_cast<std::int16_t>(row));
  ShowPointer();
}

}  // namespace

// The program must be in place first, since row 2 takes its text from it; that row starts
// disabled.
void ResetMenuItems() {
  mainItems = {{{false, ""},
                {true, " Load File      "},
                {false, TheProgram().secondItem},
                {true, " Exit Program   "}}};
  optionsItems = {{{false, ""}, {true, " Output Data"}}};
  fileOptionsItems = {{{false, ""}, {true, " Next Page"}, {false, " Previous Page"}}};
}

bool IsItem(std::uint8_t region, std::int16_t column, std::int16_t row) {
  if (region >= kRegionCount || !regions[region].active) return false;
  const Program& p = TheProgram();
  switch (region) {
    case kMainPanel:
      return row >= 1 && row <= 3 && mainItems[static_cast<std::size_t>(row)].enabled;
    case kListPanel: {
      bool selected = false;
      return p.listCell != nullptr && p.listCell(column, row, selected);
    }
    case kOptionsPanel:
      return row == 1 && optionsItems[1].enabled;
    case kRecordingPanel: {
      bool loaded = false;
      return column == 1 && row >= 1 && row <= kRecordingPageLength && p.recordingLine != nullptr &&
             p.recordingLine(row, loaded);
    }
    case kFileOptionsPanel:
      return row >= 1 && row <= 2 && fileOptionsItems[static_cast<std::size_t>(row)].enabled;
    default:
      return false;
  }
}

void DrawItemHighlighted(std::uint8_t region, std::int16_t column, std::int16_t row) {
  if (!IsItem(region, column, row)) return;
  const ItemLook look = LookOf(region, column, row);
  HidePointer();
  platform::SetFillColour(colours[2]);
  platform::Bar(look.left, look.baseline - 8, look.right, look.baseline - 1);
  platform::SetColour(colours[1]);
  const int raise = platform::CurrentFont() == platform::Font::Small ? 2 : 0;
  platform::OutTextXY(look.left, look.baseline - raise, look.text);
  ShowPointer();
}

void DrawItemNormal(std::uint8_t region, std::int16_t column, std::int16_t row) {
  if (!IsItem(region, column, row)) return;
  const ItemLook look = LookOf(region, column, row);
  HidePointer();
  platform::SetFillColour(colours[4]);
  // The recording panel's marks use the highlighted form's geometry in both forms.
  const bool recording = region == kRecordingPanel;
  const int raise = recording && platform::CurrentFont() == platform::Font::Small ? 2 : 0;
  // The normal bar starts one pixel higher than the highlighted one, except in the recording
  // panel, so it covers the whole highlight bar.
  platform::Bar(look.left, look.baseline - (recording ? 8 : 9), look.right, look.baseline - 1);
  platform::SetColour(colours[3]);
  platform::OutTextXY(look.left, look.baseline - raise, look.text);
  ShowPointer();
}

void DrawMainPanel() {
  DrawTitledPanel({kMainPanel, TheProgram().mainTitleOffset, 3}, TheProgram().mainTitle);
}

void DrawOptionsPanel() {
  DrawTitledPanel({kOptionsPanel, 48, 1}, " Options ");
}

void DrawFileOptionsPanel() {
  DrawTitledPanel({kFileOptionsPanel, 60, 2}, " File Options");
}

void ClearRegion(std::uint8_t region) {
  ScreenRegion& r = regions[region];
  // An inactive region is left alone, so that what another panel has since drawn in the same place
  // is not wiped.
  if (!r.active) return;
  platform::SetFillColour(colours[7]);
  HidePointer();
  platform::Bar(r.left, r.top, r.right, r.bottom);
  ShowPointer();
  r.active = false;
}

void ClearPanels() {
  HidePointer();
  // Relies on the region numbers from kListPanel to kFileOptionsPanel being consecutive.
  for (std::uint8_t region = kListPanel; region <= kFileOptionsPanel; ++region) ClearRegion(region);
  ShowPointer();
}

void DrawMainScreen() {
  HidePointer();
  ClearPanels();
  DrawMainPanel();
  ShowPointer();
}

}  // namespace shell
