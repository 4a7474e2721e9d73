#include "recording/recorder_header.hpp"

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

// The panel's names, spelt as it has always spelt them; nullptr for an incident it has no name for.
const char* ShownName(Incident incident) {
  switch (incident) {
    case Incident::kNone:
      return "None";
    case Incident::kAnaphylaxis:
      return "Anaphylaxis";
    case Incident::kIschaemia:
      return "ST Seg.";
    case Incident::kArrest:
      return "Arrest";
    case Incident::kDisconnection:
      return "Circuit";
    case Incident::kVaporizer:
      return "Vaporizor";
    case Incident::kDifficultAirway:
      return "Airway";
    case Incident::kOesophageal:
      return "Esophageal";
    case Incident::kKinkedTube:
      return "Obstructed";
    case Incident::kEndobronchial:
      return "Endobronchial";
    case Incident::kBronchospasm:
      return "Bronchospasm";
    case Incident::kExtubation:
      return "Extubation";
    case Incident::kMalignantHyperthermia:
      return "M.H.";
    case Incident::kHaemorrhage:
    case Incident::kHypoglycaemia:
      break;
  }
  return nullptr;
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
  if (const char* name = ShownName(static_cast<Incident>(code))) return name;
  recording::Text text;
  text.Append("Code ");
  text.Integer(code, 0);
  return text.String();
}

}  // namespace recording
