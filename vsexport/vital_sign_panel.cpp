/*
 * Draws the list of vital signs and keeps the table of ticks behind it. ResetVitalSignSelection
 * has to run first, because a cell whose number is 0 is neither listed nor toggled. Drawing reads
 * the ticks from the table, so the panel can be repainted at any time without losing them.
 */
#include "vsexport/vital_sign_panel.hpp"

#include <string_view>

#include "platform/graphics.hpp"
#include "recording/vital_signs.hpp"
#include "shell/colours.hpp"
#include "shell/menus.hpp"

namespace vsexport {

std::array<std::array<VitalSignCell, kSelectionRows>, kSelectionColumns> VitalSignSelection;

namespace {

// The rows of the panel's two columns of signs: the left one full, the right one the first five.
constexpr int kLeftRows = 15;
constexpr int kRightRows = 5;

// The cell must hold a sign, as the lookup is dereferenced at once; the drawing loops stay within
// kLeftRows and kRightRows for this.
std::string_view LabelAt(int column, int row) {
  return recording::Facts(*recording::SignAtCell(column, row)).label;
}

bool InTable(int column, int row) {
  return column >= 1 && column <= kSelectionColumns && row >= 1 && row <= kSelectionRows;
}

}  // namespace

// Does no range check, so outside coordinates go through InTable first. Column 3, row 5 is element
// [2][4].
VitalSignCell& CellAt(int column, int row) {
  return VitalSignSelection[static_cast<std::size_t>(column - 1)]
                           [static_cast<std::size_t>(row - 1)];
}

void ResetVitalSignSelection() {
  // Clears the ticks too, and leaves number 0 in cells that no sign claims.
  VitalSignSelection = {};
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    CellAt(f.panelColumn, f.panelRow).number = f.panelNumber;
}

void ClearVitalSignTicks() {
  for (auto& column : VitalSignSelection)
    for (VitalSignCell& cell : column) cell.selected = false;
}

bool VitalSignListCell(int column, int row, bool& selected) {
  // The range test must come first, since CellAt would index outside the table. On false,
  // `selected` is left untouched.
  if (!InTable(column, row) || CellAt(column, row).number == 0) return false;
  selected = CellAt(column, row).selected;
  return true;
}

void DrawVitalSignPanel() {
  // Hidden until the drawing is done; a return added in between would have to show it again.
  shell::HidePointer();
  shell::ScreenRegion& r = shell::regions[shell::kListPanel];
  const int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  platform::SetFillColour(shell::colours[4]);
  r.active = true;
  platform::Bar(left, top, right, bottom);
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(left, top, right, bottom);

  platform::SetColour(shell::colours[1]);
  platform::OutTextXY(left + 8, top + 20, "VITAL SIGNS");
  platform::SetColour(shell::colours[3]);
  for (int row = 1; row <= kLeftRows; ++row)
    platform::OutTextXY(left + 32, top + 20 + 12 * row, LabelAt(1, row));
  platform::SetColour(shell::colours[1]);
  platform::OutTextXY(right - 168, top + 20, "VITAL SIGNS");
  platform::SetColour(shell::colours[3]);
  for (int row = 1; row <= kRightRows; ++row)
    platform::OutTextXY(right - 144, top + 20 + 12 * row, LabelAt(3, row));

  platform::SetColour(shell::colours[3]);
  for (int row = 1; row <= kLeftRows; ++row) {
    // The same y as the row's label. Row 1 has its box from top + 22 to top + 32, and row 2 starts
    // at top + 34.
    const int y = top + 20 + 12 * row;
    platform::Rectangle(left + 8, y - 10, left + 18, y);
  }
  for (int row = 1; row <= kRightRows; ++row) {
    const int y = top + 20 + 12 * row;
    platform::Rectangle(right - 168, y - 10, right - 158, y);
  }

  // Comes last, because the bar above has painted over earlier marks.
  for (int column = 1; column <= kSelectionColumns; ++column)
    for (int row = 1; row <= kSelectionRows; ++row)
      if (CellAt(column, row).selected)
        shell::DrawItemNormal(shell::kListPanel, static_cast<std::int16_t>(column),
                              static_cast<std::int16_t>(row));
  shell::ShowPointer();
}

void ToggleVitalSign(const shell::PointerEvent& event) {
  // Column 2 is the strip of the labels.
  if (event.column != 1 && event.column != 3) return;
  if (event.row < 1 || event.row > kSelectionRows) return;
  VitalSignCell& cell = CellAt(event.column, event.row);
  // A row in range can still be empty, as below the right column's five signs.
  if (cell.number == 0) return;
  cell.selected = !cell.selected;
  shell::DrawOptionsPanel();
}

}  // namespace vsexport
