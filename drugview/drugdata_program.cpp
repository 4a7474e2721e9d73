/*
 * Fills a shell::Program with the labels, screen region and callbacks of drugdata, so that a
 * change of recording clears and rereads the drug index and list or options commands reach the
 * drug code.
 */
#include "drugview/drugdata_program.hpp"

#include "catalogue/recording_panel.hpp"
#include "drugview/concentration_plot.hpp"
#include "drugview/concentration_table.hpp"
#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "recording/recording_list.hpp"
#include "shell/menus.hpp"

namespace drugview {

namespace {

constexpr std::size_t kMaxFileName = 64;

// The drugs of the previous recording and the pick among them go together.
void ForgetDrugs() {
  ClearDrugIndex();
  ClearDrugSelection();
}

void RecordingLoaded() {
  catalogue::drugFileName =
      recording::DrugFileNameFor(catalogue::loadedFileName).substr(0, kMaxFileName);
  ReadDrugIndex();
}

// The list, and the picked drug's plot with the options panel again.
void ShowDrugList() {
  DrawDrugListPanel();
  for (int column = 1; column <= kSelectionColumns; ++column) {
    for (int row = 1; row <= kSelectionRows; ++row) {
      // At most one cell is selected, so one plot at most is drawn; without a pick only the list
      // appears.
      if (!DrugCellAt(column, row).selected) continue;
      PlotDrug(static_cast<std::int8_t>(DrugCellAt(column, row).drug));
      shell::DrawOptionsPanel();
    }
  }
}

}  // namespace

shell::Program DrugDataProgram() {
  shell::Program p;
  p.name = "drugdata";
  p.mainTitle = "Drug Data";
  p.mainTitleOffset = 38;
  p.secondItem = " Drug List      ";
  p.region2 = {10, 630, 240, 340, 0, false};
  p.optionsBarLeftInset = 1;
  p.optionsBarRightInset = 1;
  p.optionsAnyRow = false;
  // Comes before the assignments below, so these stand whatever Attach puts in the same members.
  catalogue::Attach(p);
  p.resetState = ForgetDrugs;
  p.resetForLoading = ForgetDrugs;
  p.recordingLoaded = RecordingLoaded;
  // Only the series is given back here; the index and the pick stay.
  p.releaseAtEnd = ReleaseDrugSeries;
  p.showList = ShowDrugList;
  p.listCommand = SelectDrug;
  p.optionsCommand = OutputData;
  p.listCell = DrugListCell;
  return p;
}

}  // namespace drugview
