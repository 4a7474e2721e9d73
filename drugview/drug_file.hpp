#pragma once
// The loaded recording's drug data: its index and the one drug series held in memory, kept in
// the program's tables and read through the recording library.
#include <cstdint>

#include "recording/drug_file.hpp"

namespace drugview {

using recording::DrugIndex;
using recording::DrugInfo;
using recording::DrugSample;
using recording::DrugSeries;
using recording::DrugTable;
using recording::IsInhaled;
using recording::kDrugCount;
using recording::TimeBase;

extern DrugIndex drugIndex;
extern DrugSeries drugSeries;

// Gives back the held series and forgets every drug.
void ClearDrugIndex();
// Reads the index of the loaded recording's drug data file. A missing or unreadable file, or one
// that is not a regular file, leaves the index as cleared, without a word.
void ReadDrugIndex();
// Loads the series of a present drug; true when it is held afterwards. Nothing is said when it
// cannot be loaded.
bool LoadDrugSeries(std::int8_t drug);
void ReleaseDrugSeries();

// Sample k (1..count) of the held series.
inline const DrugSample& SampleAt(std::int32_t k) {
  return drugSeries.At(static_cast<std::size_t>(k));
}

// The time base of a drug of the loaded recording.
inline TimeBase TimeBaseOf(int drug) {
  return recording::TimeBaseOf(drugIndex, drug);
}

}  // namespace drugview
