#pragma once
// The vital-sign table: the time and the chosen vital signs of every sample of a recorder body,
// in fixed-width fields, one line per sample under a title line and a unit line, every line
// ended by CR LF.
#include <array>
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

// What each sign is in a sample and where it lies: a signed 16-bit integer, a single real, or
// three integers in a row (systolic, diastolic, mean). Indexed by VitalSign.
enum class SignKind : std::uint8_t { Integer, Real, Pressures };
struct SignPlace {
  std::uint8_t offset;
  SignKind kind;
};
constexpr std::array<SignPlace, kVitalSignCount> kSignPlaces = {{
    {2, SignKind::Integer},    {4, SignKind::Pressures}, {10, SignKind::Integer},
    {12, SignKind::Pressures}, {18, SignKind::Integer},  {20, SignKind::Real},
    {24, SignKind::Integer},   {26, SignKind::Integer},  {28, SignKind::Integer},
    {30, SignKind::Integer},   {32, SignKind::Integer},  {34, SignKind::Integer},
    {36, SignKind::Real},      {40, SignKind::Real},     {44, SignKind::Real},
    {49, SignKind::Real},      {53, SignKind::Integer},  {55, SignKind::Integer},
    {57, SignKind::Integer},   {63, SignKind::Real},
}};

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
