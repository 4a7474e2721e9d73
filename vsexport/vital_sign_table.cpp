#include "vsexport/vital_sign_table.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "shell/dialogs.hpp"
#include "shell/number_text.hpp"
#include "vsexport/vital_sign_panel.hpp"

namespace vsexport {
namespace {

enum class Field : std::uint8_t {
  Integer,    // a signed 16-bit value, then a run of blanks
  Real,       // a single real in fixed point, then a run of blanks
  Pressures,  // systolic/diastolic/mean as three integers, padded on the right
};

struct Column {
  int cellColumn;
  int cellRow;
  std::string_view title;
  std::string_view unit;
  Field field;
  std::uint8_t offset;
  std::uint8_t width;     // of the number (for pressures: of the systolic value)
  std::uint8_t decimals;  // reals only
  std::uint8_t after;     // blanks after the number; for pressures the width padded to
};

// In output order. The field widths do not all match the headings: every data field starts one
// place right of its title, and some are wider than it. Files in use rely on exactly this.
constexpr std::array<Column, 20> kColumns = {{
    {1, 1, "  Hr  ", "  bpm ", Field::Integer, 2, 3, 0, 3},
    {1, 2, "     ABP    ", "sys/dia/mean", Field::Pressures, 4, 3, 0, 12},
    {1, 4, "  CVP  ", "  mmHg ", Field::Integer, 10, 2, 0, 5},
    {1, 3, "   PAP   ", "sys/dia/m", Field::Pressures, 12, 2, 0, 9},
    {1, 5, "  PAOP  ", "  mmHg  ", Field::Integer, 18, 3, 0, 5},
    {1, 6, "  CO  ", " l/min", Field::Real, 20, 4, 1, 2},
    {1, 7, "  RR  ", "  bpm ", Field::Integer, 24, 2, 0, 4},
    {1, 8, "  TV  ", "  cc  ", Field::Integer, 26, 3, 0, 4},
    {1, 9, "  PIP  ", " mmHg  ", Field::Integer, 28, 2, 0, 5},
    {1, 10, "  EEP  ", " mmHg  ", Field::Integer, 30, 2, 0, 5},
    {1, 11, "  O2Sat  ", "   %     ", Field::Integer, 32, 3, 0, 6},
    {1, 12, "  FiO2  ", "   %    ", Field::Integer, 34, 2, 0, 6},
    {1, 13, "  AgIn  ", "   %    ", Field::Real, 36, 3, 1, 6},
    {1, 14, "  AgET  ", "   %    ", Field::Real, 40, 3, 1, 6},
    {1, 15, "  CO2ET  ", "  mmHg   ", Field::Real, 44, 2, 0, 7},
    {3, 1, "  pH  ", "      ", Field::Real, 49, 4, 2, 2},
    {3, 2, "  PCO2  ", "  mmHg  ", Field::Integer, 53, 3, 0, 6},
    {3, 3, "  PO2  ", "  mmHg ", Field::Integer, 55, 3, 0, 4},
    {3, 4, "  GLUC  ", "  mg/dl ", Field::Integer, 57, 4, 0, 4},
    {3, 5, "  TEMP  ", "  deg C ", Field::Real, 63, 3, 1, 5},
}};

using TickedColumns = std::vector<const Column*>;

TickedColumns Ticked() {
  TickedColumns ticked;
  for (const Column& c : kColumns)
    if (CellAt(c.cellColumn, c.cellRow).selected) ticked.push_back(&c);
  return ticked;
}

void Cut(std::string& line) {
  if (line.size() > kMaxLine) line.resize(kMaxLine);
}

std::string HeadingLine(const TickedColumns& ticked, std::string_view first,
                        std::string_view Column::*text) {
  std::string line(first);
  for (const Column* c : ticked) line += c->*text;
  Cut(line);
  return line;
}

void AppendField(std::string& line, const Column& c, const VitalSignSample& sample) {
  switch (c.field) {
    case Field::Integer:
      shell::AppendIntegerField(line, sample.Integer(c.offset), c.width);
      line.append(c.after, ' ');
      break;
    case Field::Real:
      shell::AppendFixedField(line, static_cast<long double>(sample.Real(c.offset)), c.width,
                              c.decimals);
      line.append(c.after, ' ');
      break;
    case Field::Pressures: {
      std::string field;
      shell::AppendIntegerField(field, sample.Integer(c.offset), c.width);
      field += ' ';
      shell::AppendIntegerField(field, sample.Integer(c.offset + 2u), 1);
      field += ' ';
      shell::AppendIntegerField(field, sample.Integer(c.offset + 4u), 1);
      PadRight(field, c.after);
      line += field;
      break;
    }
  }
}

// Appends the line of one sample to `out`, without its line end.
void AppendDataLine(const TickedColumns& ticked, const VitalSignSample& sample, std::string& out) {
  const std::size_t start = out.size();
  out += FormatClock(sample.Time());
  out += ' ';
  for (const Column* c : ticked) AppendField(out, *c, sample);
  if (out.size() - start > kMaxLine) out.resize(start + kMaxLine);
}

std::string TrimTrailingBlanks(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

void SplitSeconds(std::uint16_t t, std::uint16_t& hours, std::uint16_t& minutes,
                  std::uint16_t& seconds) {
  hours = static_cast<std::uint16_t>(t / 3600u);
  const unsigned rest = t % 3600u;
  minutes = static_cast<std::uint16_t>(rest / 60u);
  seconds = static_cast<std::uint16_t>(rest % 60u);
}

std::string FormatClock(std::uint16_t t) {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
  SplitSeconds(t, hours, minutes, seconds);
  // Minutes and seconds always take two places, with a "0" in front of a single digit.
  auto appendTwoPlaces = [](std::string& text, std::uint16_t v) {
    const std::size_t at = text.size();
    shell::AppendIntegerField(text, v, 0);
    if (text.size() - at == 1) text.insert(at, 1, '0');
  };
  std::string clock;
  shell::AppendIntegerField(clock, hours, 2);
  clock += ':';
  appendTwoPlaces(clock, minutes);
  clock += ':';
  appendTwoPlaces(clock, seconds);
  return clock;
}

void PadRight(std::string& text, std::uint8_t width) {
  while (text.size() < width) text += ' ';
}

std::string TitleLine() {
  return HeadingLine(Ticked(), " time   ", &Column::title);
}
std::string UnitLine() {
  return HeadingLine(Ticked(), "hr:mn:sc", &Column::unit);
}

std::string DataLine(const VitalSignSample& sample) {
  std::string line;
  AppendDataLine(Ticked(), sample, line);
  return line;
}

void WriteVitalSignTable(const std::string& fileName) {
  platform::TextFile file;
  if (!file.Create(fileName)) return;
  const TickedColumns ticked = Ticked();
  file.Write(HeadingLine(ticked, " time   ", &Column::title) + "\r\n");
  file.Write(HeadingLine(ticked, "hr:mn:sc", &Column::unit) + "\r\n");
  // The lines go to the file in large pieces: a write per line would cost more than the line.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string lines;
  lines.reserve(kPiece + kMaxLine + 2);
  for (const SampleNode* s = loadedTimeline.firstSample; s != nullptr; s = s->next) {
    AppendDataLine(ticked, s->sample, lines);
    lines += "\r\n";
    if (lines.size() >= kPiece) {
      file.Write(lines);
      lines.clear();
    }
  }
  file.Write(lines);
  file.Close();
}

void OutputData(const shell::PointerEvent& /*event*/) {
  const std::string name = TrimTrailingBlanks(shell::AskText("Enter file name for ascii data"));
  ReadTimeline();
  WriteVitalSignTable(name);
  ReleaseTimeline();
}

}  // namespace vsexport
