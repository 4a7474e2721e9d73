#include "tests/support/held_series.hpp"

#include "drugview/drug_file.hpp"
#include "tools/recording_files.hpp"

namespace testsupport {

bool HeldSeries::Hold(int drug, std::int32_t length, std::int32_t start,
                      const std::vector<std::pair<float, float>>& series) {
  drugview::ClearDrugIndex();
  image_ = samples::DrugFileBytes(length, {{drug, start, series}});
  file_.OpenMemory(image_);
  drugview::ReadDrugIndexFrom(file_);
  return drugview::LoadDrugSeriesFrom(file_, static_cast<std::int8_t>(drug));
}

}  // namespace testsupport
