// Drug data files of any bytes: the index, every series it offers, and the numbers the plot and
// the table derive from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drugview/concentration_plot.hpp"
#include "drugview/concentration_table.hpp"
#include "drugview/drug_file.hpp"
#include "platform/files.hpp"

namespace {

// Only a few lines per series: a line costs the same whatever the file, and long series would
// only slow the search down.
constexpr std::int32_t kLinesPerSeries = 4;

void UseSeries(int drug) {
  const drugview::DrugIndex& index = drugview::drugIndex;
  const auto d = static_cast<std::size_t>(drug);
  // A held series lies wholly within the file: its buffer is no larger than the input.
  if (drugview::drugSeries.bufferBytes != 8u * static_cast<std::size_t>(index.count[d]))
    __builtin_trap();
  const drugview::TimeBase time = drugview::TimeBaseOf(drug);
  const float top = drugview::YMaximum(drug);
  const int e = drugview::PowerOfTen(top);
  if (e < -46 || e > 39) __builtin_trap();
  (void)drugview::ConcentrationLabel(top, e);
  float t = time.first;
  std::string line;
  for (std::int32_t k = 1; k <= index.count[d] && k <= kLinesPerSeries; ++k) {
    if (k > 1) t = t + time.step;
    const drugview::DrugSample& s = drugview::SampleAt(k);
    line.clear();
    drugview::AppendDataLine(line, t, s.plasma, s.effect, drug);
    if (line.size() < 50) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drugview::ClearDrugIndex();
  platform::ByteFile file;
  file.OpenMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  drugview::ReadDrugIndexFrom(file);
  for (int drug = 0; drug < drugview::kDrugCount; ++drug) {
    if (!drugview::drugIndex.present[static_cast<std::size_t>(drug)]) continue;
    if (8u * static_cast<std::size_t>(drugview::drugIndex.count[static_cast<std::size_t>(drug)]) >
        size)
      __builtin_trap();
    // A drug that the index offers can always be loaded from the same bytes.
    if (!drugview::LoadDrugSeriesFrom(file, static_cast<std::int8_t>(drug))) __builtin_trap();
    UseSeries(drug);
  }
  drugview::ClearDrugIndex();
  return 0;
}
