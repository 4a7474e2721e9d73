/*
 * Keeps the loaded recording's drug index and at most one drug's series in two globals, both read
 * from the file at catalogue::drugHostPath.
 */
#include "drugview/drug_file.hpp"

#include "catalogue/recording_panel.hpp"

namespace drugview {

DrugIndex drugIndex;
DrugSeries drugSeries;

void ReleaseDrugSeries() {
  drugSeries = DrugSeries{};
}

void ClearDrugIndex() {
  ReleaseDrugSeries();
  drugIndex = DrugIndex{};
}

void ReadDrugIndex() {
  drugIndex = recording::ReadDrugIndex(catalogue::drugHostPath);
}

bool LoadDrugSeries(std::int8_t drug) {
  // The old series goes before the read, so a failed load leaves none held.
  ReleaseDrugSeries();
  recording::DrugSeriesResult read =
      recording::ReadDrugSeries(catalogue::drugHostPath, drugIndex, drug);
  if (!read.ok()) return false;
  drugSeries = std::move(read.series);
  return true;
}

}  // namespace drugview
