#include "drugview/drug_file.hpp"

#include <string>

#include "catalogue/recording_panel.hpp"
#include "platform/files.hpp"

namespace drugview {

DrugIndex drugIndex;
DrugSeries drugSeries;

namespace {

bool OpenDrugFile(platform::ByteFile& file) {
  return file.OpenHost(catalogue::drugHostPath);
}

}  // namespace

void ReleaseDrugSeries() {
  drugSeries = DrugSeries{};
}

void ClearDrugIndex() {
  ReleaseDrugSeries();
  drugIndex = DrugIndex{};
}

void ReadDrugIndex() {
  platform::ByteFile file;
  if (!OpenDrugFile(file)) return;
  drugIndex = recording::ReadDrugIndex(file);
}

bool LoadDrugSeries(std::int8_t drug) {
  ReleaseDrugSeries();
  platform::ByteFile file;
  if (!OpenDrugFile(file)) return false;
  recording::DrugSeriesResult read = recording::ReadDrugSeries(file, drugIndex, drug);
  if (!read.ok()) return false;
  drugSeries = std::move(read.series);
  return true;
}

}  // namespace drugview
