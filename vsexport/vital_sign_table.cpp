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

// Room for a line before it is cut: a field starts only while the line is within kMaxLine, and
// no field with its blanks needs more than two number fields' room.
constexpr std::size_t kLineRoom = kMaxLine + 2 * recording::kFieldRoom;

// The runs of blanks between fields are short; the room behind a field always takes a run of 16.
char* PutBlanks(char* at, std::size_t count) {
  constexpr std::size_t kShortRun = 16;
  std::memset(at, ' ', kShortRun);
  if (count > kShortRun) std::memset(at + kShortRun, ' ', count - kShortRun);
  return at + count;
}

// Minutes and seconds always take two places, with a "0" in front of a single digit.
char* PutTwoPlaces(char* at, std::uint16_t v) {
  char* const end = recording::PutIntegerField(at, v, 2);
  if (*at == ' ') *at = '0';
  return end;
}

char* PutClock(char* at, std::uint16_t t) {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
  SplitSeconds(t, hours, minutes, seconds);
  at = recording::PutIntegerField(at, hours, 2);
  *at++ = ':';
  at = PutTwoPlaces(at, minutes);
  *at++ = ':';
  return PutTwoPlaces(at, seconds);
}

char* PutField(char* at, const Column& c, const VitalSignSample& sample) {
  switch (c.field) {
    case Field::Integer:
      at = recording::PutIntegerField(at, sample.Integer(c.offset), c.width);
      return PutBlanks(at, c.after);
    case Field::Real:
      at = recording::PutFixedField(at, sample.Real(c.offset), c.width, c.decimals);
      return PutBlanks(at, c.after);
    case Field::Pressures: {
      char* const start = at;
      at = recording::PutIntegerField(at, sample.Integer(c.offset), c.width);
      *at++ = ' ';
      at = recording::PutIntegerField(at, sample.Integer(c.offset + 2u), 1);
      *at++ = ' ';
      at = recording::PutIntegerField(at, sample.Integer(c.offset + 4u), 1);
      const auto length = static_cast<std::size_t>(at - start);
      return length < c.after ? PutBlanks(at, c.after - length) : at;
    }
  }
  return at;
}

// Writes the line of one sample, without its line end, into room for kLineRoom characters;
// gives its end. `putField` writes one field and gives its end.
template <class PutClockFn, class PutFieldFn>
char* PutDataLine(const TickedColumns& ticked, const VitalSignSample& sample, char* at,
                  PutClockFn putClock, PutFieldFn putField) {
  char* const start = at;
  at = putClock(at, sample.Time());
  *at++ = ' ';
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    if (static_cast<std::size_t>(at - start) > kMaxLine) break;  // cut anyway
    at = putField(at, i, *ticked[i], sample);
  }
  return static_cast<std::size_t>(at - start) > kMaxLine ? start + kMaxLine : at;
}

char* PutDataLine(const TickedColumns& ticked, const VitalSignSample& sample, char* at) {
  return PutDataLine(ticked, sample, at, PutClock,
                     [](char* to, std::size_t, const Column& c, const VitalSignSample& s) {
                       return PutField(to, c, s);
                     });
}

// A recording's signs take few distinct values: settings and lab values stay put for long
// stretches, and the rest move in steps of their resolution. So for a whole table every column
// remembers the fields it has written, by the raw bytes they came from, and copies a field it
// has seen instead of writing the number again.
class FieldMemo {
 public:
  explicit FieldMemo(std::size_t columns) : slots_(columns * kSlots) {}

  char* Put(char* at, std::size_t column, const Column& c, const VitalSignSample& sample) {
    const std::uint64_t key = Key(c, sample);
    // Two slots a key may sit in, so that a few keys that meet in one are still kept.
    const std::size_t first =
        column * kSlots + (((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)) & ~std::size_t{1});
    for (std::size_t i = first; i < first + 2; ++i) {
      const Slot& seen = slots_[i];
      if (seen.length != 0 && seen.key == key) {
        std::memcpy(at, seen.text, kText);
        return at + seen.length;
      }
    }
    Slot& slot = slots_[slots_[first].length == 0 ? first : first + 1];
    char* const end = PutField(at, c, sample);
    const auto length = static_cast<std::size_t>(end - at);
    if (length <= kText) {
      slot.key = key;
      slot.length = static_cast<std::uint8_t>(length);
      std::memcpy(slot.text, at, kText);
    }
    return end;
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
    char room[recording::kFieldRoom];
    for (std::uint16_t v = 0; v < kPlaces; ++v) {
      PutTwoPlaces(room, v);
      std::memcpy(places_[v], room, 2);
    }
    for (std::uint16_t h = 0; h < kHours; ++h) {
      recording::PutIntegerField(room, h, 2);
      std::memcpy(hours_[h], room, 2);
    }
  }

  char* Put(char* at, std::uint16_t t) const {
    std::uint16_t hours = 0, minutes = 0, seconds = 0;
    SplitSeconds(t, hours, minutes, seconds);
    std::memcpy(at, hours_[hours], 2);
    at[2] = ':';
    std::memcpy(at + 3, places_[minutes], 2);
    at[5] = ':';
    std::memcpy(at + 6, places_[seconds], 2);
    return at + 8;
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
  char room[recording::kFieldRoom * 3];
  return std::string(room, PutClock(room, t));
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
  char room[kLineRoom];
  return std::string(room, PutDataLine(Ticked(), sample, room));
}

bool WriteVitalSignTable(const std::string& fileName) {
  platform::OutputFile file;
  if (!file.Create(fileName)) return false;
  const TickedColumns ticked = Ticked();
  file.Write(HeadingLine(ticked, " time   ", &Column::title) + "\r\n");
  file.Write(HeadingLine(ticked, "hr:mn:sc", &Column::unit) + "\r\n");
  // The lines go to the file in large pieces: a write per line would cost more than the line.
  constexpr std::size_t kPiece = 256 * 1024;
  std::vector<char> piece(kPiece + kLineRoom + 2);
  char* const begin = piece.data();
  char* at = begin;
  FieldMemo memo(ticked.size());
  const ClockParts clock;
  for (const SampleNode* s = loadedTimeline.firstSample; s != nullptr; s = s->next) {
    at = PutDataLine(
        ticked, s->sample, at, [&clock](char* to, std::uint16_t t) { return clock.Put(to, t); },
        [&memo](char* to, std::size_t i, const Column& c, const VitalSignSample& sample) {
          return memo.Put(to, i, c, sample);
        });
    *at++ = '\r';
    *at++ = '\n';
    if (static_cast<std::size_t>(at - begin) >= kPiece) {
      file.Write(std::string_view(begin, static_cast<std::size_t>(at - begin)));
      at = begin;
    }
  }
  file.Write(std::string_view(begin, static_cast<std::size_t>(at - begin)));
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
