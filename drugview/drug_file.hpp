#pragma once
// The drug data file that the simulator leaves beside each recorder file: the fixed drug table,
// the index of the drugs a recording holds, and the one drug series held in memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.hpp"

namespace drugview {

constexpr int kDrugCount = 29;  // drug numbers 0..28; 0 and 28 name no drug

struct DrugInfo {
  std::string_view name;  // at most 15 characters
  std::string_view unit;  // at most 10 characters
  // Stored values times this are concentrations in `unit`. Extended precision, so that the
  // products carry the digits the tables have always shown.
  long double displayFactor;
};

const DrugInfo& DrugTable(int drug);  // drug 0..28
bool IsInhaled(int drug);             // drugs 1..4: alveolar, with a display factor

struct DrugSample {
  float plasma;
  float effect;
};
static_assert(sizeof(DrugSample) == 8);

struct DrugIndex {
  std::uint16_t recordingLength = 0;  // seconds
  std::array<bool, kDrugCount> present{};
  std::array<std::int32_t, kDrugCount> position{};  // -1: no entry
  std::array<std::int32_t, kDrugCount> startTime{};
  std::array<std::int32_t, kDrugCount> count{};
};
extern DrugIndex drugIndex;

struct DrugSeries {
  std::int8_t loadedDrug = 0;   // 0: no series held
  std::size_t bufferBytes = 0;  // 8 per sample, however many samples the series has
  DrugSample* samples = nullptr;
};
extern DrugSeries drugSeries;

// Gives back the held series, forgets every drug and clears the drug list's pick.
void ClearDrugIndex();
// Reads the index of "recorder\" + drugFileName. A missing or unreadable file leaves the index
// as cleared, without a word.
void ReadDrugIndex();
// The same from a file already open (a disk file or a block of memory).
void ReadDrugIndexFrom(platform::ByteFile& file);
// Loads the series of a present drug; true when it is held afterwards.
bool LoadDrugSeries(std::int8_t drug);
bool LoadDrugSeriesFrom(platform::ByteFile& file, std::int8_t drug);
void ReleaseDrugSeries();

// Sample k (1..count) of the held series.
inline const DrugSample& SampleAt(std::int32_t k) {
  return drugSeries.samples[static_cast<std::size_t>(k) - 1];
}

// The minute of each sample, accumulated in single precision as the tables and plots have
// always done: start at `first` and add `step` (rounded to single) for every further sample.
struct TimeBase {
  float first;
  float step;
};
TimeBase TimeBaseOf(int drug);

}  // namespace drugview
