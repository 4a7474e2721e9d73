#pragma once
// The drug list panel: the 27 drugs in four groups, a box beside each drug the loaded recording
// holds, and the pick of one of them.
#include <array>
#include <cstdint>

#include "shell/regions.hpp"

namespace drugview {

struct DrugCell {
  std::uint8_t drug = 0;  // 0: no drug in this cell
  bool selected = false;
};

constexpr int kSelectionColumns = 3;
constexpr int kSelectionRows = 15;

// Indexed [column - 1][row - 1], column 1..3 and row 1..15, as the list panel's grid numbers
// them. The drug numbers never change; at most one cell is selected.
extern std::array<std::array<DrugCell, kSelectionRows>, kSelectionColumns> DrugSelection;

DrugCell& DrugCellAt(int column, int row);  // column 1..3, row 1..15
void ClearDrugSelection();                  // every selected flag false
// The picked cell's drug, or 0 when nothing is picked.
std::uint8_t PickedDrug();

bool DrugCellAvailable(std::int16_t column, std::int16_t row);
// Whether (column, row) is an item of the list panel, and if so whether it is picked.
bool DrugListCell(int column, int row, bool& selected);

void DrawDrugListPanel();
void SelectDrug(const shell::PointerEvent& event);

}  // namespace drugview
