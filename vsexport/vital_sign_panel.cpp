#include "vsexport/vital_sign_panel.hpp"

#include <string_view>

#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/menus.hpp"

namespace vsexport {

std::array<std::array<VitalSignCell, kSelectionRows>, kSelectionColumns> VitalSignSelection;

namespace {

// The numbers follow the export's column order, except that PAP stands above CVP on screen and
// Glucose above Temperature; the export goes by the cells' places, not by these numbers.
constexpr std::array<std::uint8_t, kSelectionRows> kLeftNumbers = {1, 2,  4,  3,  5,  6,  7, 8,
                                                                   9, 10, 11, 12, 13, 14, 15};
constexpr std::array<std::uint8_t, 5> kRightNumbers = {16, 17, 18, 20, 19};

constexpr std::array<std::string_view, kSelectionRows> kLeftLabels = {
    "Heart Rate", "ABP", "PAP",    "CVP",  "PAOP",  "C.O.",  "RR",    "TV",
    "PIP",        "EEP", "O2 Sat", "FiO2", "Ag In", "Ag Et", "CO2 Et"};
constexpr std::array<std::string_view, 5> kRightLabels = {"pH", "PCO2", "PO2", "Glucose",
                                                          "Temperature"};

bool InTable(int column, int row) {
  return column >= 1 && column <= kSelectionColumns && row >= 1 && row <= kSelectionRows;
}

}  // namespace

VitalSignCell& CellAt(int column, int row) {
  return VitalSignSelection[static_cast<std::size_t>(column - 1)]
                           [static_cast<std::size_t>(row - 1)];
}

void ResetVitalSignSelection() {
  VitalSignSelection = {};
  for (std::size_t i = 0; i < kLeftNumbers.size(); ++i)
    VitalSignSelection[0][i].number = kLeftNumbers[i];
  for (std::size_t i = 0; i < kRightNumbers.size(); ++i)
    VitalSignSelection[2][i].number = kRightNumbers[i];
}

void ClearVitalSignTicks() {
  for (auto& column : VitalSignSelection)
    for (VitalSignCell& cell : column) cell.selected = false;
}

bool VitalSignListCell(int column, int row, bool& selected) {
  if (!InTable(column, row) || CellAt(column, row).number == 0) return false;
  selected = CellAt(column, row).selected;
  return true;
}

void DrawVitalSignPanel() {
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
  for (std::size_t i = 0; i < kLeftLabels.size(); ++i)
    platform::OutTextXY(left + 32, top + 32 + 12 * static_cast<int>(i), kLeftLabels[i]);
  platform::SetColour(shell::colours[1]);
  platform::OutTextXY(right - 168, top + 20, "VITAL SIGNS");
  platform::SetColour(shell::colours[3]);
  for (std::size_t i = 0; i < kRightLabels.size(); ++i)
    platform::OutTextXY(right - 144, top + 32 + 12 * static_cast<int>(i), kRightLabels[i]);

  platform::SetColour(shell::colours[3]);
  for (std::size_t i = 0; i < kLeftLabels.size(); ++i) {
    const int y = top + 32 + 12 * static_cast<int>(i);
    platform::Rectangle(left + 8, y - 10, left + 18, y);
  }
  for (std::size_t i = 0; i < kRightLabels.size(); ++i) {
    const int y = top + 32 + 12 * static_cast<int>(i);
    platform::Rectangle(right - 168, y - 10, right - 158, y);
  }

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
  if (cell.number == 0) return;
  cell.selected = !cell.selected;
  shell::DrawOptionsPanel();
}

}  // namespace vsexport
