#include "drugview/drug_list_panel.hpp"

#include <string_view>

#include "drugview/drug_file.hpp"
#include "drugview/plot_screen.hpp"
#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/menus.hpp"

namespace drugview {

namespace {

using Column = std::array<DrugCell, kSelectionRows>;

constexpr Column Cells(std::array<std::uint8_t, kSelectionRows> drugs) {
  Column column{};
  for (std::size_t i = 0; i < drugs.size(); ++i) column[i].drug = drugs[i];
  return column;
}

constexpr std::array<Column, kSelectionColumns> kStartSelection = {
    Cells({1, 2, 3, 4, 0, 0, 6, 7, 8, 9, 5, 10, 11, 12, 13}),
    Cells({}),
    Cells({14, 16, 15, 17, 18, 19, 20, 0, 21, 22, 23, 24, 25, 26, 27}),
};

// The two groups of lines, each a column of the selection: line r (1..15) names the drug of
// cell r, and the headings stand on line 0 and on lines whose cell holds no drug.
struct Group {
  int column;
  int x;  // of the headings and boxes, from the panel's left or right edge
  std::array<std::string_view, 16> headings;
};

const Group kLeftGroup = {1, 8, {"INHALATION AGENTS", "", "", "", "", "", "IV ANESTHETICS"}};
const Group kRightGroup = {
    3, -168, {"NARCOTICS", "", "", "", "", "", "", "", "NEUROMUSCULAR AGENTS"}};

constexpr int kNameIndent = 24;  // names stand this far right of the headings and boxes

int Baseline(const shell::ScreenRegion& r, int line) {
  return r.top + 20 + 12 * line;
}

bool CellInRange(int column, int row) {
  return column >= 1 && column <= kSelectionColumns && row >= 1 && row <= kSelectionRows;
}

}  // namespace

std::array<Column, kSelectionColumns> DrugSelection = kStartSelection;

// Nothing is checked here; a row or column of 0 would wrap to a huge index, so coordinates from
// outside must pass CellInRange first.
DrugCell& DrugCellAt(int column, int row) {
  return DrugSelection[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row - 1)];
}

void ClearDrugSelection() {
  for (Column& column : DrugSelection)
    for (DrugCell& cell : column) cell.selected = false;
}

std::uint8_t PickedDrug() {
  for (int column = 1; column <= kSelectionColumns; ++column)
    for (int row = 1; row <= kSelectionRows; ++row)
      if (DrugCellAt(column, row).selected) return DrugCellAt(column, row).drug;
  return 0;
}

bool DrugCellAvailable(std::int16_t column, std::int16_t row) {
  // Heading lines and the blank line share the box strips but hold no drug.
  if (!CellInRange(column, row)) return false;
  const std::uint8_t drug = DrugCellAt(column, row).drug;
  return drug != 0 && drugIndex.present[drug];
}

// A heading cell still hands back its flag though the result is false; outside the grid, selected
// is left untouched.
bool DrugListCell(int column, int row, bool& selected) {
  if (!CellInRange(column, row)) return false;
  selected = DrugCellAt(column, row).selected;
  return DrugCellAvailable(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
}

void DrawDrugListPanel() {
  shell::HidePointer();
  shell::ScreenRegion& r = shell::regions[shell::kListPanel];
  platform::SetFillColour(shell::colours[4]);
  platform::Bar(r.left, r.top, r.right, r.bottom);
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(r.left, r.top, r.right, r.bottom);
  r.active = true;

  for (const Group& group : {kLeftGroup, kRightGroup}) {
    const int x = (group.column == 1 ? r.left : r.right) + group.x;
    for (int line = 0; line <= kSelectionRows; ++line) {
      const int y = Baseline(r, line);
      const int drug = line == 0 ? 0 : DrugCellAt(group.column, line).drug;
      const std::string_view heading = group.headings[static_cast<std::size_t>(line)];
      if (drug != 0) {
        platform::SetColour(shell::colours[3]);
        platform::OutTextXY(x + kNameIndent, y, DrugTable(drug).name);
      } else if (!heading.empty()) {
        platform::SetColour(shell::colours[1]);
        platform::OutTextXY(x, y, heading);
      }
    }
  }

  platform::SetColour(shell::colours[3]);
  for (const Group& group : {kLeftGroup, kRightGroup}) {
    const int boxLeft = (group.column == 1 ? r.left : r.right) + group.x;
    for (int row = 1; row <= kSelectionRows; ++row) {
      if (!DrugCellAvailable(static_cast<std::int16_t>(group.column),
                             static_cast<std::int16_t>(row)))
        continue;
      const int y = Baseline(r, row);
      // The box is 10 pixels high and stands on the baseline, which leaves 2 pixels to the box on
      // the next line.
      platform::Rectangle(boxLeft, y - 10, boxLeft + 10, y);
    }
  }

  // The fill above covers whatever the panel showed, so the picked item is drawn again, after the
  // boxes.
  for (int column = 1; column <= kSelectionColumns; ++column)
    for (int row = 1; row <= kSelectionRows; ++row)
      if (DrugCellAt(column, row).selected)
        shell::DrawItemNormal(shell::kListPanel, static_cast<std::int16_t>(column),
                              static_cast<std::int16_t>(row));
  shell::ShowPointer();
}

void SelectDrug(const shell::PointerEvent& event) {
  if (!DrugCellAvailable(event.column, event.row)) return;
  for (int column = 1; column <= kSelectionColumns; ++column) {
    for (int row = 1; row <= kSelectionRows; ++row) {
      DrugCellAt(column, row).selected = false;
      shell::DrawItemNormal(shell::kListPanel, static_cast<std::int16_t>(column),
                            static_cast<std::int16_t>(row));
    }
  }
  DrugCell& picked = DrugCellAt(event.column, event.row);
  picked.selected = true;
  ShowDrugPlot(static_cast<std::int8_t>(picked.drug));
}

}  // namespace drugview
