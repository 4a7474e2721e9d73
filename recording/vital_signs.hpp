#pragma once
// The twenty vital signs a recorder sample holds, and everything known about each of them: its
// key and CSV columns, where it lies in a sample and what type it has there, its unit and label,
// its place in the vital-sign table and in vsdata's panel. Every table, panel and command that
// names a sign takes it from here.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// What a sign is in a sample: a signed 16-bit integer, a single real, or three integers in a
// row (systolic, diastolic, mean).
enum class SignKind : std::uint8_t { Integer, Real, Pressures };

// How the vital-sign table writes a sign: its heading texts (of equal length) and its field.
// An integer or a real is followed by `after` blanks; pressures are padded on the right to
// `after` characters. `width` is the number's (for pressures the systolic value's).
struct TableField {
  std::string_view title;
  std::string_view unitText;
  std::uint8_t width;
  std::uint8_t decimals;  // reals only
  std::uint8_t after;
};

struct VitalSignFacts {
  VitalSign sign;
  std::string_view key;                     // what the command line takes: "hr", "abp"
  std::array<std::string_view, 3> columns;  // the CSV's columns, one or three
  std::uint8_t offset;                      // in the 67-byte sample
  SignKind kind;
  std::string_view unit;               // of every column; empty for a sign without one (pH)
  std::string_view label;              // as the panel shows it
  std::uint8_t panelColumn, panelRow;  // the panel's cell, 1..3 and 1..15
  std::uint8_t panelNumber;            // the number the panel's cell holds (never 0)
  TableField table;

  std::size_t ColumnCount() const { return kind == SignKind::Pressures ? 3 : 1; }
  // Where column k (0..ColumnCount()-1) lies in the sample.
  std::size_t ColumnOffset(std::size_t k) const { return offset + 2 * k; }
  bool IsReal() const { return kind == SignKind::Real; }
};

// The field widths do not all match the headings: every data field starts one place right of
// its title, and some are wider than it. Files in use rely on exactly this. The panel's numbers
// follow the table's order except Glucose and Temperature; only whether a number is 0 counts.
// clang-format off
constexpr std::array<VitalSignFacts, kVitalSignCount> kVitalSigns = {{
  // sign                        key        CSV columns                         offset kind                 unit     label          panel         table: title, unit text, width, decimals, after
  {VitalSign::HeartRate,       "hr",      {"hr"},                              2, SignKind::Integer,   "bpm",   "Heart Rate",  1,  1,  1, {"  Hr  ",       "  bpm ",       3, 0,  3}},
  {VitalSign::Abp,             "abp",     {"abp_sys", "abp_dia", "abp_mean"},  4, SignKind::Pressures, "mmHg",  "ABP",         1,  2,  2, {"     ABP    ", "sys/dia/mean", 3, 0, 12}},
  {VitalSign::Cvp,             "cvp",     {"cvp"},                            10, SignKind::Integer,   "mmHg",  "CVP",         1,  4,  3, {"  CVP  ",      "  mmHg ",      2, 0,  5}},
  {VitalSign::Pap,             "pap",     {"pap_sys", "pap_dia", "pap_mean"}, 12, SignKind::Pressures, "mmHg",  "PAP",         1,  3,  4, {"   PAP   ",    "sys/dia/m",    2, 0,  9}},
  {VitalSign::Paop,            "paop",    {"paop"},                           18, SignKind::Integer,   "mmHg",  "PAOP",        1,  5,  5, {"  PAOP  ",     "  mmHg  ",     3, 0,  5}},
  {VitalSign::CardiacOutput,   "co",      {"co"},                             20, SignKind::Real,      "l/min", "C.O.",        1,  6,  6, {"  CO  ",       " l/min",       4, 1,  2}},
  {VitalSign::RespiratoryRate, "rr",      {"rr"},                             24, SignKind::Integer,   "bpm",   "RR",          1,  7,  7, {"  RR  ",       "  bpm ",       2, 0,  4}},
  {VitalSign::TidalVolume,     "tv",      {"tv"},                             26, SignKind::Integer,   "cc",    "TV",          1,  8,  8, {"  TV  ",       "  cc  ",       3, 0,  4}},
  {VitalSign::Pip,             "pip",     {"pip"},                            28, SignKind::Integer,   "mmHg",  "PIP",         1,  9,  9, {"  PIP  ",      " mmHg  ",      2, 0,  5}},
  {VitalSign::Eep,             "eep",     {"eep"},                            30, SignKind::Integer,   "mmHg",  "EEP",         1, 10, 10, {"  EEP  ",      " mmHg  ",      2, 0,  5}},
  {VitalSign::O2Sat,           "spo2",    {"spo2"},                           32, SignKind::Integer,   "%",     "O2 Sat",      1, 11, 11, {"  O2Sat  ",    "   %     ",    3, 0,  6}},
  {VitalSign::FiO2,            "fio2",    {"fio2"},                           34, SignKind::Integer,   "%",     "FiO2",        1, 12, 12, {"  FiO2  ",     "   %    ",     2, 0,  6}},
  {VitalSign::AgentIn,         "agin",    {"agin"},                           36, SignKind::Real,      "%",     "Ag In",       1, 13, 13, {"  AgIn  ",     "   %    ",     3, 1,  6}},
  {VitalSign::AgentEt,         "aget",    {"aget"},                           40, SignKind::Real,      "%",     "Ag Et",       1, 14, 14, {"  AgET  ",     "   %    ",     3, 1,  6}},
  {VitalSign::Co2Et,           "etco2",   {"etco2"},                          44, SignKind::Real,      "mmHg",  "CO2 Et",      1, 15, 15, {"  CO2ET  ",    "  mmHg   ",    2, 0,  7}},
  {VitalSign::PH,              "ph",      {"ph"},                             49, SignKind::Real,      "",      "pH",          3,  1, 16, {"  pH  ",       "      ",       4, 2,  2}},
  {VitalSign::Pco2,            "pco2",    {"pco2"},                           53, SignKind::Integer,   "mmHg",  "PCO2",        3,  2, 17, {"  PCO2  ",     "  mmHg  ",     3, 0,  6}},
  {VitalSign::Po2,             "po2",     {"po2"},                            55, SignKind::Integer,   "mmHg",  "PO2",         3,  3, 18, {"  PO2  ",      "  mmHg ",      3, 0,  4}},
  {VitalSign::Glucose,         "glucose", {"glucose"},                        57, SignKind::Integer,   "mg/dl", "Glucose",     3,  4, 20, {"  GLUC  ",     "  mg/dl ",     4, 0,  4}},
  {VitalSign::Temperature,     "temp",    {"temp"},                           63, SignKind::Real,      "deg C", "Temperature", 3,  5, 19, {"  TEMP  ",     "  deg C ",     3, 1,  5}},
}};
// clang-format on

constexpr const VitalSignFacts& Facts(VitalSign sign) {
  return kVitalSigns[static_cast<std::size_t>(sign)];
}

// The sign shown in the panel's cell (column 1..3, row 1..15); nothing for an empty cell.
constexpr std::optional<VitalSign> SignAtCell(int column, int row) {
  for (const VitalSignFacts& f : kVitalSigns)
    if (f.panelColumn == column && f.panelRow == row) return f.sign;
  return std::nullopt;
}

// A sign by its key or by one of its CSV columns, in any case ("HR", "abp_sys"); nothing when
// the text names no sign.
std::optional<VitalSign> FindVitalSign(std::string_view name);
// The key or CSV column nearest to `name` in spelling, for a message about a mistyped name.
std::string_view NearestVitalSignName(std::string_view name);

}  // namespace recording
