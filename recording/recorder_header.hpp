#pragma once
// The fixed 207-byte header at the start of every recorder file, as a plain value.
#include <cstdint>
#include <string>
#include <string_view>

namespace recording {

constexpr std::size_t kHeaderSize = 207;

struct RecorderHeader {
  std::string name;  // the first n characters of the name field, at most 80
  std::uint8_t incident = 0;
  std::uint16_t datePart3 = 0;  // offset 164
  std::uint16_t datePart1 = 0;  // offset 166
  std::uint16_t datePart2 = 0;  // offset 168
};

// Decodes a header from exactly kHeaderSize bytes; false when fewer are given.
bool DecodeHeader(std::string_view bytes, RecorderHeader& header);

// The date as the recording panel shows it: datePart1/datePart2/datePart3, each number's first
// 4 digits, then two blanks ("1/2/3  ").
std::string DateText(std::uint16_t part1, std::uint16_t part2, std::uint16_t part3);

// The incidents a recording's header byte can name. The simulator records a major bleed and a
// hypoglycaemia too, but the recording panel has no names for them and shows their codes.
enum class Incident : std::uint8_t {
  kNone,
  kHaemorrhage,
  kAnaphylaxis,
  kIschaemia,  // ST segment changes
  kArrest,
  kDisconnection,  // of the breathing circuit
  kVaporizer,      // left high
  kDifficultAirway,
  kOesophageal,  // intubation
  kKinkedTube,   // an obstructed tube
  kEndobronchial,
  kBronchospasm,
  kExtubation,  // accidental
  kMalignantHyperthermia,
  kHypoglycaemia,
};

// The name shown for an incident code; codes without a name show as their number.
std::string IncidentName(std::uint8_t code);

}  // namespace recording
