#pragma once
// The concentration table: the held series of the picked drug as text, one line per sample
// with its minute and both concentrations.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/regions.hpp"

namespace drugview {

constexpr std::string_view kHeadingLine = "     Time (min)      Plasma Conc.      Effect Conc. ";

// The Output Data command: asks for a file name and writes the picked drug's table; a table
// that cannot be written is reported in the error box.
void OutputData(const shell::PointerEvent& event);
// Whether the drug's series is the one held in memory, the only one that can be written.
bool SeriesHeld(std::int8_t drug);
// Writes the table of the drug's series when it is the one held; otherwise nothing is written.
// True when the whole table reached the file; an existing file is replaced only then.
bool WriteConcentrationTable(std::string_view fileName, std::int8_t drug);

// Decimals of a concentration field, chosen from the stored value.
int ConcentrationDecimals(float stored);
// The lines of the table, without their line ends.
std::string DrugLine(int drug);
void AppendDataLine(std::string& line, float minutes, float plasma, float effect, int drug);

}  // namespace drugview
