#include "recording/vital_sign_table.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "platform/alloc.hpp"
#include "platform/output_file.hpp"
#include "recording/number_text.hpp"

namespace recording {
namespace {

enum class Field : std::uint8_t {
  Integer,    // a signed 16-bit value, then a run of blanks
  Real,       // a single real in fixed point, then a run of blanks
  Pressures,  // systolic/diastolic/mean as three integers, padded on the right
};

struct Column {
  std::string_view title;
  std::string_view unit;
  Field field;
  std::uint8_t offset;
  std::uint8_t width;     // of the number (for pressures: of the systolic value)
  std::uint8_t decimals;  // reals only
  std::uint8_t after;     // blanks after the number; for pressures the width padded to
};

// In output order, one per VitalSign. The field widths do not all match the headings: every data
// field starts one place right of its title, and some are wider than it. Files in use rely on
// exactly this.
constexpr std::array<Column, kVitalSignCount> kColumns = {{
    {"  Hr  ", "  bpm ", Field::Integer, 2, 3, 0, 3},
    {"     ABP    ", "sys/dia/mean", Field::Pressures, 4, 3, 0, 12},
    {"  CVP  ", "  mmHg ", Field::Integer, 10, 2, 0, 5},
    {"   PAP   ", "sys/dia/m", Field::Pressures, 12, 2, 0, 9},
    {"  PAOP  ", "  mmHg  ", Field::Integer, 18, 3, 0, 5},
    {"  CO  ", " l/min", Field::Real, 20, 4, 1, 2},
    {"  RR  ", "  bpm ", Field::Integer, 24, 2, 0, 4},
    {"  TV  ", "  cc  ", Field::Integer, 26, 3, 0, 4},
    {"  PIP  ", " mmHg  ", Field::Integer, 28, 2, 0, 5},
    {"  EEP  ", " mmHg  ", Field::Integer, 30, 2, 0, 5},
    {"  O2Sat  ", "   %     ", Field::Integer, 32, 3, 0, 6},
    {"  FiO2  ", "   %    ", Field::Integer, 34, 2, 0, 6},
    {"  AgIn  ", "   %    ", Field::Real, 36, 3, 1, 6},
    {"  AgET  ", "   %    ", Field::Real, 40, 3, 1, 6},
    {"  CO2ET  ", "  mmHg   ", Field::Real, 44, 2, 0, 7},
    {"  pH  ", "      ", Field::Real, 49, 4, 2, 2},
    {"  PCO2  ", "  mmHg  ", Field::Integer, 53, 3, 0, 6},
    {"  PO2  ", "  mmHg ", Field::Integer, 55, 3, 0, 4},
    {"  GLUC  ", "  mg/dl ", Field::Integer, 57, 4, 0, 4},
    {"  TEMP  ", "  deg C ", Field::Real, 63, 3, 1, 5},
}};

// The chosen columns in order.
struct Chosen {
  std::array<const Column*, kVitalSignCount> columns{};
  std::size_t count = 0;
};

Chosen ChosenColumns(VitalSignSet signs) {
  Chosen chosen;
  for (std::size_t i = 0; i < kVitalSignCount; ++i)
    if (signs.test(i)) chosen.columns[chosen.count++] = &kColumns[i];
  return chosen;
}

// Minutes and seconds always take two places, with a "0" in front of a single digit.
// Each number is given the width it fills, which is the number texts' quick way.
void AppendTwoPlaces(Text& out, std::uint16_t v) {
  if (v < 10) {
    out.Append('0');
    out.Integer(v, 1);
  } else {
    out.Integer(v, 2);
  }
}

void AppendClock(Text& out, std::uint16_t t) {
  std::uint16_t hours = 0, minutes = 0, seconds = 0;
  SplitSeconds(t, hours, minutes, seconds);
  out.Integer(hours, 2);
  out.Append(':');
  AppendTwoPlaces(out, minutes);
  out.Append(':');
  AppendTwoPlaces(out, seconds);
}

void AppendField(Text& out, const Column& c, const VitalSignSample& sample) {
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

// A recording's signs take few distinct values: settings and lab values stay put for long
// stretches, and the rest move in steps of their resolution. So for a whole table every column
// remembers the fields it has written, by the raw bytes they came from, and copies a field it
// has seen instead of writing the number again. On a simulated three-hour case sampled every
// second the export takes about 40 % less time with it (3.4 ms against 5.9 ms, the long case of
// bench/vs_export_bench); on short tables, where opening and closing the file dominate, it
// costs nothing measurable.
class FieldMemo {
 public:
  void Append(Text& out, std::size_t column, const Column& c, const VitalSignSample& sample) {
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

  std::array<Slot, kVitalSignCount * kSlots> slots_{};
};

// Appends the line of one sample, without its line end, cut after kMaxLine characters. Without
// a memo every field is written afresh.
void AppendDataLine(const Chosen& chosen, const VitalSignSample& sample, Text& out,
                    FieldMemo* memo) {
  const std::size_t start = out.Size();
  AppendClock(out, sample.Time());
  out.Append(' ');
  for (std::size_t i = 0; i < chosen.count; ++i) {
    if (out.Size() - start > kMaxLine) break;  // cut anyway
    const Column& c = *chosen.columns[i];
    if (memo != nullptr) {
      memo->Append(out, i, c, sample);
    } else {
      AppendField(out, c, sample);
    }
  }
  out.Cut(start + kMaxLine);
}

void AppendHeadingLine(const Chosen& chosen, std::string_view first, std::string_view Column::*text,
                       Text& out) {
  const std::size_t start = out.Size();
  out.Append(first);
  for (std::size_t i = 0; i < chosen.count; ++i) out.Append(chosen.columns[i]->*text);
  out.Cut(start + kMaxLine);
  out.Append("\r\n");
}

// The lines go to the sink in large pieces: a write per line would cost more than the line.
constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

void SplitSeconds(std::uint16_t t, std::uint16_t& hours, std::uint16_t& minutes,
                  std::uint16_t& seconds) {
  hours = static_cast<std::uint16_t>(t / 3600u);
  const unsigned rest = t % 3600u;
  minutes = static_cast<std::uint16_t>(rest / 60u);
  seconds = static_cast<std::uint16_t>(rest % 60u);
}

std::string FormatClock(std::uint16_t t) {
  Text text;
  AppendClock(text, t);
  return text.String();
}

TableResult WriteVitalSignTable(const RecorderBody& body, VitalSignSet signs,
                                platform::ByteSink& sink) {
  try {
    Text piece;
    piece.Reserve(kPiece + 2 * kMaxLine);
    // The memo only saves time: without room for it the table is written all the same.
    const std::unique_ptr<FieldMemo> memo(platform::Allocate<FieldMemo>());
    const Chosen chosen = ChosenColumns(signs);
    AppendHeadingLine(chosen, " time   ", &Column::title, piece);
    AppendHeadingLine(chosen, "hr:mn:sc", &Column::unit, piece);
    body.ForEachSample([&](const VitalSignSample& sample) {
      if (sink.Failed()) return;
      AppendDataLine(chosen, sample, piece, memo.get());
      piece.Append("\r\n");
      if (piece.Size() >= kPiece) {
        sink.Write(piece.View());
        piece.Clear();
      }
    });
    if (!sink.Failed()) sink.Write(piece.View());
  } catch (const std::bad_alloc&) {
    return TableResult::OutOfMemory;
  }
  return sink.Failed() ? TableResult::WriteFailed : TableResult::Written;
}

}  // namespace recording
