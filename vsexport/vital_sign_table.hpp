#pragma once
// The vital-sign table: the time and the ticked vital signs of every sample, in fixed-width
// fields, one line per sample under a title line and a unit line.
#include <cstdint>
#include <string>

#include "shell/regions.hpp"
#include "vsexport/recorder_stream.hpp"

namespace vsexport {

constexpr std::size_t kMaxLine = 255;

// The Output Data command: asks for a file name, reads the recorder file, writes the table and
// releases what was read; a table that cannot be written is reported in the error box.
void OutputData(const shell::PointerEvent& event);
// Writes the table of the loaded timeline with the columns ticked now. True when the whole
// table reached the file; an existing file is replaced only then.
bool WriteVitalSignTable(const std::string& fileName);

void SplitSeconds(std::uint16_t t, std::uint16_t& hours, std::uint16_t& minutes,
                  std::uint16_t& seconds);
std::string FormatClock(std::uint16_t t);  // always 8 characters: " 1:02:05", "18:12:15"
void PadRight(std::string& text, std::uint8_t width);

// The lines of the table for the ticks as they stand, without their line ends.
std::string TitleLine();
std::string UnitLine();
std::string DataLine(const VitalSignSample& sample);

}  // namespace vsexport
