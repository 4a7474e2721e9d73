#pragma once
// The concentration table of one drug's series: a drug line, a heading line and one line per
// sample with its minute and both concentrations, every line ended by CR LF. A function of plain
// values: it keeps nothing between calls, so tables can be written on several threads at once.
#include <string_view>

#include "platform/output_file.hpp"
#include "recording/drug_file.hpp"

namespace recording {

constexpr std::string_view kConcentrationHeading =
    "     Time (min)      Plasma Conc.      Effect Conc. ";

// Decimals of a concentration field, chosen from the stored value rather than the one shown, so
// that an inhaled agent keeps the decimals its stored value calls for.
int ConcentrationDecimals(float stored);

// Writes the table of `series`, the series of `drug` in the file whose index is `index`, to the
// sink. A failed write is left to the sink to remember.
void WriteConcentrationTable(const DrugIndex& index, int drug, const DrugSeries& series,
                             platform::ByteSink& sink);

}  // namespace recording
