#include "vsexport/vital_sign_table.hpp"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/output_file.hpp"
#include "recording/number_text.hpp"
#include "shell/dialogs.hpp"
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

// Minutes and seconds always take two places, with a "0" in front of a single digit.
void AppendTwoPlaces(recording::Text& out, std::uint16_t v) {
  if (v < 10) out.Append('0');
  out.Integer(v, 0);
}

void AppendClock(recording::Text& out, std::uint16_t t) {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
  SplitSeconds(t, hours, minutes, seconds);
  out.Integer(hours, 2);
  out.Append(':');
  AppendTwoPlaces(out, minutes);
  out.Append(':');
  AppendTwoPlaces(out, seconds);
}

void AppendField(recording::Text& out, const Column& c, const VitalSignSample& sample) {
  switch (c.field) {
    case Field::Integer:
      out.Integer(sample.Integer(c.offset), c.width);
      out.Blanks(c.after);
      return;
    case Field::Real:
      out.Fixed(sample.Real(c.offset), c.width, c.decimals);
      out.Blanks(c.after);
      return;
    case Field::Pressures: {
      const std::size_t start = out.Size();
      out.Integer(sample.Integer(c.offset), c.width);
      out.Append(' ');
      out.Integer(sample.Integer(c.offset + 2u), 1);
      out.Append(' ');
      out.Integer(sample.Integer(c.offset + 4u), 1);
      const std::size_t length = out.Size() - start;
      if (length < c.after) out.Blanks(c.after - length);
      return;
    }
  }
}

// Appends the line of one sample, without its line end, cut after kMaxLine characters.
// `appendField` appends one field.
template <class AppendClockFn, class AppendFieldFn>
void AppendDataLine(const TickedColumns& ticked, const VitalSignSample& sample,
                    recording::Text& out, AppendClockFn appendClock, AppendFieldFn appendField) {
  const std::size_t start = out.Size();
  appendClock(out, sample.Time());
  out.Append(' ');
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    if (out.Size() - start > kMaxLine) break;  // cut anyway
    appendField(out, i, *ticked[i], sample);
  }
  if (out.Size() - start > kMaxLine) out.Cut(start + kMaxLine);
}

void AppendDataLine(const TickedColumns& ticked, const VitalSignSample& sample,
                    recording::Text& out) {
  AppendDataLine(ticked, sample, out, AppendClock,
                 [](recording::Text& to, std::size_t, const Column& c, const VitalSignSample& s) {
                   AppendField(to, c, s);
                 });
}

// A recording's signs take few distinct values: settings and lab values stay put for long
// stretches, and the rest move in steps of their resolution. So for a whole table every column
// remembers the fields it has written, by the raw bytes they came from, and copies a field it
// has seen instead of writing the number again.
class FieldMemo {
 public:
  explicit FieldMemo(std::size_t columns) : slots_(columns * kSlots) {}

  void Append(recording::Text& out, std::size_t column, const Column& c,
              const VitalSignSample& sample) {
    const std::uint64_t key = Key(c, sample);
    // Two slots a key may sit in, so that a few keys that meet in one are still kept.
    const std::size_t first =
        column * kSlots + (((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)) & ~std::size_t{1});
    for (std::size_t i = first; i < first + 2; ++i) {
      const Slot& seen = slots_[i];
      if (seen.length != 0 && seen.key == key) {
        // The whole slot and then back to the field's end: a copy of fixed length is quick.
        out.Append(std::string_view(seen.text, kText));
        out.Cut(out.Size() - kText + seen.length);
        return;
      }
    }
    Slot& slot = slots_[slots_[first].length == 0 ? first : first + 1];
    const std::size_t start = out.Size();
    AppendField(out, c, sample);
    const std::size_t length = out.Size() - start;
    if (length <= kText) {
      slot.key = key;
      slot.length = static_cast<std::uint8_t>(length);
      std::memcpy(slot.text, out.View().data() + start, length);
    }
  }

 private:
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr std::size_t kText = 16;  // longer fields are written every time

  struct Slot {
    std::uint64_t key = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[kText] = {};
  };

  // Everything the field is made from: the column's bytes of the sample.
  static std::uint64_t Key(const Column& c, const VitalSignSample& sample) {
    const std::uint64_t low = sample.Word(c.offset);
    switch (c.field) {
      case Field::Integer:
        return low;
      case Field::Real:
        return low | std::uint64_t{sample.Word(c.offset + 2u)} << 16;
      case Field::Pressures:
        return low | std::uint64_t{sample.Word(c.offset + 2u)} << 16 |
               std::uint64_t{sample.Word(c.offset + 4u)} << 32;
    }
    return low;
  }

  std::vector<Slot> slots_;
};

// The clock's pieces for every hour and minute or second value, made once for a table.
class ClockParts {
 public:
  ClockParts() {
    recording::Text text;
    for (std::uint16_t v = 0; v < kPlaces; ++v) {
      text.Clear();
      AppendTwoPlaces(text, v);
      std::memcpy(places_[v], text.View().data(), 2);
    }
    for (std::uint16_t h = 0; h < kHours; ++h) {
      text.Clear();
      text.Integer(h, 2);
      std::memcpy(hours_[h], text.View().data(), 2);
    }
  }

  void Append(recording::Text& out, std::uint16_t t) const {
    std::uint16_t hours = 0, minutes = 0, seconds = 0;
    SplitSeconds(t, hours, minutes, seconds);
    const char clock[8] = {hours_[hours][0],    hours_[hours][1],    ':',
                           places_[minutes][0], places_[minutes][1], ':',
                           places_[seconds][0], places_[seconds][1]};
    out.Append(std::string_view(clock, sizeof clock));
  }

 private:
  static constexpr std::uint16_t kPlaces = 60;
  static constexpr std::uint16_t kHours = 65535 / 3600 + 1;  // a 16-bit count of seconds
  char places_[kPlaces][2];
  char hours_[kHours][2];
};

}  // namespace

void SplitSeconds(std::uint16_t t, std::uint16_t& hours, std::uint16_t& minutes,
                  std::uint16_t& seconds) {
  hours = static_cast<std::uint16_t>(t / 3600u);
  const unsigned rest = t % 3600u;
  minutes = static_cast<std::uint16_t>(rest / 60u);
  seconds = static_cast<std::uint16_t>(rest % 60u);
}

std::string FormatClock(std::uint16_t t) {
  recording::Text text;
  AppendClock(text, t);
  return text.String();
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
  recording::Text line;
  AppendDataLine(Ticked(), sample, line);
  return line.String();
}

bool WriteVitalSignTable(const std::string& fileName) {
  platform::OutputFile file;
  if (!file.Create(fileName)) return false;
  const TickedColumns ticked = Ticked();
  file.Write(HeadingLine(ticked, " time   ", &Column::title) + "\r\n");
  file.Write(HeadingLine(ticked, "hr:mn:sc", &Column::unit) + "\r\n");
  // The lines go to the file in large pieces: a write per line would cost more than the line.
  constexpr std::size_t kPiece = 256 * 1024;
  recording::Text piece;
  piece.Reserve(kPiece + 2 * kMaxLine);
  FieldMemo memo(ticked.size());
  const ClockParts clock;
  for (const SampleNode* s = loadedTimeline.firstSample; s != nullptr; s = s->next) {
    AppendDataLine(
        ticked, s->sample, piece,
        [&clock](recording::Text& to, std::uint16_t t) { clock.Append(to, t); },
        [&memo](recording::Text& to, std::size_t i, const Column& c,
                const VitalSignSample& sample) { memo.Append(to, i, c, sample); });
    piece.Append("\r\n");
    if (piece.Size() >= kPiece) {
      file.Write(piece.View());
      piece.Clear();
    }
  }
  file.Write(piece.View());
  return file.Finish();
}

void OutputData(const shell::PointerEvent& /*event*/) {
  const std::string name =
      shell::TrimTrailingBlanks(shell::AskText("Enter file name for ascii data"));
  // An empty name is the way to back out: nothing is read, written or shown.
  if (name.empty()) return;
  ReadTimeline();
  const bool written = WriteVitalSignTable(name);
  ReleaseTimeline();
  if (!written) shell::ShowErrorBox(platform::CannotWriteMessage(name));
}

}  // namespace vsexport
