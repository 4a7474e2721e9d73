#include "drugview/plot_screen.hpp"

#include <utility>

#include "drugview/concentration_plot.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/files.hpp"
#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/config.hpp"
#include "shell/frame.hpp"
#include "shell/menus.hpp"

namespace drugview {

namespace {

// The list's cell of a drug, or null for a number that names none (the empty cells hold 0).
DrugCell* CellOf(int drug) {
  for (int column = 1; column <= kSelectionColumns; ++column)
    for (int row = 1; row <= kSelectionRows; ++row)
      if (drug != 0 && DrugCellAt(column, row).drug == drug) return &DrugCellAt(column, row);
  return nullptr;
}

// The colour scheme that config.asc's bytes give, read with the file's own grammar.
void UseConfiguration(const std::string& config) {
  shell::laserPrinter = false;
  shell::blackAndWhite = false;
  platform::ByteFile file;
  file.OpenMemory(config);
  shell::ReadSettings(file);
  shell::ComputeColourScheme();
}

}  // namespace

void ShowDrugPlot(std::int8_t drug) {
  PlotDrug(drug);
  shell::DrawOptionsPanel();
}

void ShowDrugList() {
  DrawDrugListPanel();
  if (const std::uint8_t drug = PickedDrug(); drug != 0)
    ShowDrugPlot(static_cast<std::int8_t>(drug));
}

bool DrawPlotScreen(PlotScreenData data) {
  const int drug = data.drug;
  DrugCell* cell = CellOf(drug);
  if (cell == nullptr || !data.index.present[static_cast<std::size_t>(drug)] ||
      data.series.loadedDrug != drug)
    return false;

  // The tables as a loaded recording with the drug picked leaves them.
  shell::UseProgram(DrugDataProgram());
  UseConfiguration(data.config);
  ClearDrugIndex();
  ClearDrugSelection();
  drugIndex = data.index;
  drugSeries = std::move(data.series);
  cell->selected = true;
  for (std::size_t row = 1; row < shell::mainItems.size(); ++row)
    shell::mainItems[row].enabled = true;

  // Then the screen, drawn as start-up and the Drug List command draw it.
  platform::ResetGraphicsState();
  shell::ResetScreen();
  shell::DrawMainScreen();
  shell::HidePointer();
  ShowDrugList();
  shell::ShowPointer();
  return true;
}

}  // namespace drugview
