#pragma once
// The vital-sign table: the time and the chosen vital signs of every sample of a recorder body,
// in fixed-width fields, one line per sample under a title line and a unit line, every line
// ended by CR LF.
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/output_file.hpp"
#include "recording/recorder_body.hpp"

namespace recording {

// The signs in the table's column order, which is the order of their columns whatever the
// order of choosing.
enum class VitalSign : std::uint8_t {
  HeartRate,
  Abp,
  Cvp,
  Pap,
  Paop,
  CardiacOutput,
  RespiratoryRate,
  TidalVolume,
  Pip,
  Eep,
  O2Sat,
  FiO2,
  AgentIn,
  AgentEt,
  Co2Et,
  PH,
  Pco2,
  Po2,
  Glucose,
  Temperature,
};
constexpr std::size_t kVitalSignCount = 20;
using VitalSignSet = std::bitset<kVitalSignCount>;  // indexed by VitalSign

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
