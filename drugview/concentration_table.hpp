#pragma once
// The concentration table: the held series of the picked drug as text, one line per sample
// with its minute and both concentrations.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/regions.hpp"

namespace drugview {

constexpr std::string_view kHeadingLine = "     Time (min)      Plasma Conc.      Effect Conc. ";

// The Output Data command: asks for a file name and writes the picked drug's table.
void OutputData(const shell::PointerEvent& event);
// Writes the table of the drug's series when it is the one held; otherwise nothing is written.
// A file that cannot be created is passed over in silence.
void WriteConcentrationTable(std::string_view fileName, std::int8_t drug);

// Decimals of a concentration field, chosen from the stored value.
int ConcentrationDecimals(float stored);
// The lines of the table, without their line ends.
std::string DrugLine(int drug);
void AppendDataLine(std::string& line, float minutes, float plasma, float effect, int drug);

}  // namespace drugview
