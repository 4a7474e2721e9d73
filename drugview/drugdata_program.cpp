#include "drugview/drugdata_program.hpp"

#include "catalogue/recording_panel.hpp"
#include "drugview/concentration_table.hpp"
#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/plot_screen.hpp"
#include "recording/recording_list.hpp"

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
