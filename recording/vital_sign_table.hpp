#pragma once
// The vital-sign table: the time and the chosen vital signs of every sample of a recorder body,
// in fixed-width fields, one line per sample under a title line and a unit line, every line
// ended by CR LF.
#include <cstdint>
#include <string>

#include "platform/output_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/vital_signs.hpp"

namespace recording {

constexpr std::size_t kMaxLine = 255;  // a longer line is cut after this many characters

enum class TableResult : std::uint8_t {
  Written,
  WriteFailed,  // the sink failed
  OutOfMemory,  // no room to put the lines together; the table is incomplete
};

// Writes the whole table of `body` with the columns of `signs`, stopping at the first piece the
// sink fails on. Never throws; keeps no state, so tables may be written on several threads.
TableResult WriteVitalSignTable(const RecorderBody& body, VitalSignSet signs,
                                platform::ByteSink& sink);

void SplitSeconds(std::uint16_t t, std::uint16_t& hours, std::uint16_t& minutes,
                  std::uint16_t& seconds);
std::string FormatClock(std::uint16_t t);  // always 8 characters: " 1:02:05", "18:12:15"

}  // namespace recording
