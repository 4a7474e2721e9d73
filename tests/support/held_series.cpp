/*
 * Builds a drug file holding one series in memory and reads it back through the recording readers,
 * leaving the index and the series in drugview's globals.
 */
#include "tests/support/held_series.hpp"

#include "drugview/drug_file.hpp"
#include "tools/recording_files.hpp"

namespace testsupport {

bool HeldSeries::Hold(int drug, std::int32_t length, std::int32_t start,
                      const std::vector<std::pair<float, float>>& series) {
  drugview::ClearDrugIndex();
  image_ = samples::DrugFileBytes(length, {{drug, start, series}});
  // The bytes sit in a member, so they last as long as file_ does.
  file_.OpenMemory(image_);
  drugview::drugIndex = recording::ReadDrugIndex(file_);
  recording::DrugSeriesResult read = recording::ReadDrugSeries(file_, drugview::drugIndex, drug);
  drugview::drugSeries = std::move(read.series);
  return read.ok();
}

}  // namespace testsupport
