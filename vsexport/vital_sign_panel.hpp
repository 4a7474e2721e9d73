#pragma once
// The vital-sign list panel and the table of ticks behind it.
#include <array>
#include <cstdint>

#include "shell/regions.hpp"

namespace vsexport {

struct VitalSignCell {
  std::uint8_t number = 0;  // 0: no vital sign in this cell
  bool selected = false;
};

constexpr int kSelectionColumns = 3;
constexpr int kSelectionRows = 15;

// Indexed [column - 1][row - 1], column 1..3 and row 1..15.
extern std::array<std::array<VitalSignCell, kSelectionRows>, kSelectionColumns> VitalSignSelection;

VitalSignCell& CellAt(int column, int row);  // column 1..3, row 1..15
void ResetVitalSignSelection();              // start values: the numbers, nothing ticked
void ClearVitalSignTicks();                  // every selected flag false

// Whether (column, row) is an item of the list panel, and if so whether it is ticked.
bool VitalSignListCell(int column, int row, bool& selected);

void DrawVitalSignPanel();
void ToggleVitalSign(const shell::PointerEvent& event);

}  // namespace vsexport
