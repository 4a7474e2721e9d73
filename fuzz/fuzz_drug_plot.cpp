// Drug data files of any bytes, plotted: whatever the values, from a NaN to the largest single,
// the mapping and every line of the curves stay within their arithmetic and the screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drugview/concentration_plot.hpp"
#include "drugview/drug_file.hpp"
#include "platform/files.hpp"
#include "recording/drug_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ByteFile file;
  file.OpenMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  drugview::drugIndex = recording::ReadDrugIndex(file);
  // The first drug the index offers, as the list would plot it after a pick.
  for (int drug : recording::UsableDrugs(drugview::drugIndex)) {
    recording::DrugSeriesResult read = recording::ReadDrugSeries(file, drugview::drugIndex, drug);
    if (!read.ok()) __builtin_trap();
    drugview::drugSeries = std::move(read.series);
    drugview::PlotDrug(static_cast<std::int8_t>(drug));
    break;
  }
  drugview::ClearDrugIndex();
  return 0;
}
