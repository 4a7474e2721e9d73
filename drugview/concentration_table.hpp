#pragma once
// The Output Data command of drugdata: the concentration table of the picked drug's held series,
// written by the recording library.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/regions.hpp"

namespace drugview {

// The Output Data command: asks for a file name and writes the picked drug's table; a table
// that cannot be written is reported in the error box.
void OutputData(const shell::PointerEvent& event);
// Whether the drug's series is the one held in memory, the only one that can be written.
bool SeriesHeld(std::int8_t drug);
// Writes the table of the drug's series when it is the one held; otherwise nothing is written.
// True when the whole table reached the file; an existing file is replaced only then.
bool WriteConcentrationTable(std::string_view fileName, std::int8_t drug);

}  // namespace drugview
