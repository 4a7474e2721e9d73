#include "drugview/drug_list_panel.hpp"

#include <string_view>

#include "drugview/concentration_plot.hpp"
#include "drugview/drug_file.hpp"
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

// Line r of a group, r = 0..15; an empty text leaves the line blank.
struct Group {
  int x;
  std::array<std::string_view, 16> lines;
  std::array<bool, 16> heading;
};

const Group kLeftGroup = {
    8,
    {"INHALATION AGENTS", "Enflurane", "Halothane", "Isoflurane", "Nitrous Oxide", "",
     "IV ANESTHETICS", "Diazepam", "Droperidol", "Etomidate", "Ketamine", "Methohexital",
     "Midazolam", "Propofol", "Thiopental", "Flumazenil"},
    {true, false, false, false, false, false, true}};

const Group kRightGroup = {
    -168,
    {"NARCOTICS", "Alfentanil", "Fentanyl", "Meperidine", "Methadone", "Morphine", "Sufentanil",
     "Naloxone", "NEUROMUSCULAR AGENTS", "Atracurium", "Curare", "Metocurine", "Pancuronium",
     "Vecuronium", "Edrophonium", "Neostigmine"},
    {true, false, false, false, false, false, false, false, true}};

constexpr int kNameIndent = 24;  // names stand this far right of the headings and boxes

int Baseline(const shell::ScreenRegion& r, int line) {
  return r.top + 20 + 12 * line;
}

void DrawGroup(const Group& group, int x) {
  const shell::ScreenRegion& r = shell::regions[shell::kListPanel];
  for (std::size_t line = 0; line < group.lines.size(); ++line) {
    if (group.lines[line].empty()) continue;
    const bool heading = group.heading[line];
    platform::SetColour(shell::colours[heading ? 1 : 3]);
    platform::OutTextXY(heading ? x : x + kNameIndent, Baseline(r, static_cast<int>(line)),
                        group.lines[line]);
  }
}

bool CellInRange(int column, int row) {
  return column >= 1 && column <= kSelectionColumns && row >= 1 && row <= kSelectionRows;
}

}  // namespace

std::array<Column, kSelectionColumns> DrugSelection = kStartSelection;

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
  // The group headings and the blank line share the box strips but are never cells.
  const bool placed = (column == 1 && ((row >= 1 && row <= 4) || (row >= 7 && row <= 15))) ||
                      (column == 3 && ((row >= 1 && row <= 7) || (row >= 9 && row <= 15)));
  return placed && drugIndex.present[DrugCellAt(column, row).drug];
}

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

  DrawGroup(kLeftGroup, r.left + kLeftGroup.x);
  DrawGroup(kRightGroup, r.right + kRightGroup.x);

  platform::SetColour(shell::colours[3]);
  for (int column : {1, 3}) {
    const int boxLeft = column == 1 ? r.left + kLeftGroup.x : r.right + kRightGroup.x;
    for (int row = 1; row <= kSelectionRows; ++row) {
      if (!DrugCellAvailable(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)))
        continue;
      const int y = Baseline(r, row);
      platform::Rectangle(boxLeft, y - 10, boxLeft + 10, y);
    }
  }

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
  PlotDrug(static_cast<std::int8_t>(picked.drug));
  shell::DrawOptionsPanel();
}

}  // namespace drugview
