/*
 * Decodes the fixed binary header of a recorder file into a RecorderHeader, and turns header
 * numbers into display text; the text functions take plain numbers, so they need no decoded
 * header.
 */
#include "recording/recorder_header.hpp"

#include <array>

#include "recording/number_text.hpp"

namespace recording {
namespace {

// Low byte first: 0x34 0x12 gives 0x1234. Without the unsigned casts a byte above 127 could
// sign-extend over the other half.
std::uint16_t U16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

// A date number's text: its first 4 digits.
std::string DateNumber(std::uint16_t n) {
  Text text;
  text.Integer(n, 0);
  // 12345 becomes "1234".
  text.Cut(4);
  return text.String();
}

}  // namespace

bool DecodeHeader(std::string_view bytes, RecorderHeader& header) {
  // Covers every fixed offset read below; on false the header is left untouched.
  if (bytes.size() < kHeaderSize) return false;
  std::size_t length = static_cast<unsigned char>(bytes[0]);
  if (length > 80) length = 80;
  header.name.assign(bytes.substr(1, length));
  header.incident = static_cast<std::uint8_t>(bytes[163]);
  header.datePart3 = U16(bytes, 164);
  header.datePart1 = U16(bytes, 166);
  header.datePart2 = U16(bytes, 168);
  return true;
}

std::string DateText(std::uint16_t part1, std::uint16_t part2, std::uint16_t part3) {
  return DateNumber(part1) + "/" + DateNumber(part2) + "/" + DateNumber(part3) + "  ";
}

std::string IncidentName(std::uint8_t code) {
  static const std::array<const char*, 14> names = {
      "None",       "",       "Anaphylaxis", "ST Seg.",    "Arrest",        "Circuit",
      "Vaporizor",  "Airway", "Esophageal",  "Obstructed", "Endobronchial", "Bronchospasm",
      "Extubation", "M.H."};
  // Code 1 has an entry but no text, so it shows as "Code 1", just as 14 shows as "Code 14".
  if (code < names.size() && code != 1) return names[code];
  recording::Text text;
  text.Append("Code ");
  text.Integer(code, 0);
  return text.String();
}

}  // namespace recording
