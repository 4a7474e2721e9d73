// Drug data files of any bytes: the index, every series it offers, and the numbers the plot and
// the table derive from them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drugview/concentration_plot.hpp"
#include "drugview/drug_file.hpp"
#include "platform/files.hpp"
#include "platform/output_file.hpp"
#include "recording/concentration_table.hpp"
#include "recording/drug_file.hpp"

namespace {

// The plot's and the table's numbers for a series held in the program's tables.
void UseSeries(int drug) {
  const recording::DrugIndex& index = drugview::drugIndex;
  const auto d = static_cast<std::size_t>(drug);
  // A held series lies wholly within the file: its buffer is no larger than the input.
  if (drugview::drugSeries.bufferBytes != 8u * static_cast<std::size_t>(index.count[d]))
    __builtin_trap();
  (void)recording::SampleSeconds(index, drug, index.count[d]);
  const float top = drugview::YMaximum(drug);
  const int e = drugview::PowerOfTen(top);
  if (e < -46 || e > 39) __builtin_trap();
  (void)drugview::ConcentrationLabel(top, e);
  // The whole table: the drug line, the heading and a line of at least 50 characters for each
  // sample, every one ended by CR LF.
  platform::StringSink sink;
  recording::WriteConcentrationTable(index, drug, drugview::drugSeries, sink);
  const std::string& table = sink.Bytes();
  const auto count = static_cast<std::size_t>(index.count[d]);
  if (static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')) != count + 2)
    __builtin_trap();
  if (table.size() < 52 * count + recording::kConcentrationHeading.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ByteFile file;
  file.OpenMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  const recording::DrugIndex index = recording::ReadDrugIndex(file);
  for (int drug = 0; drug < recording::kDrugCount; ++drug) {
    const auto d = static_cast<std::size_t>(drug);
    recording::DrugSeriesResult read = recording::ReadDrugSeries(file, index, drug);
    if (!index.present[d]) {
      if (read.ok()) __builtin_trap();
      continue;
    }
    if (8u * static_cast<std::size_t>(index.count[d]) > size) __builtin_trap();
    // A drug that the index offers can always be loaded from the same bytes.
    if (!read.ok()) __builtin_trap();
    drugview::drugIndex = index;
    drugview::drugSeries = std::move(read.series);
    UseSeries(drug);
  }
  drugview::ClearDrugIndex();
  return 0;
}
