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

// An integer is written with a run of blanks after it, a real in fixed point with a run of
// blanks, and the three pressures as integers padded on the right.
using Field = SignKind;

struct Column {
  std::string_view title;
  std::string_view unit;
  std::uint8_t width;     // of the number (for pressures: of the systolic value)
  std::uint8_t decimals;  // reals only
  std::uint8_t after;     // blanks after the number; for pressures the width padded to
  Field field;
  std::uint8_t offset;
};

// In output order, one per VitalSign, as the signs' facts give them.
constexpr std::array<Column, kVitalSignCount> Columns() {
  std::array<Column, kVitalSignCount> columns{};
  for (std::size_t i = 0; i < kVitalSignCount; ++i) {
    const VitalSignFacts& f = kVitalSigns[i];
    columns[i] = {f.table.title, f.table.unitText, f.table.width, f.table.decimals,
                  f.table.after, f.kind,           f.offset};
  }
  return columns;
}
constexpr std::array<Column, kVitalSignCount> kColumns = Columns();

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

// The characters of v in decimal: the width that v fills exactly.
int IntegerWidth(std::int16_t v) {
  const int magnitude = v < 0 ? -v : v;
  return (v < 0 ? 1 : 0) + 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) +
         (magnitude >= 10000);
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
      const std::int16_t dia = sample.Integer(c.offset + 2u), mean = sample.Integer(c.offset + 4u);
      out.Integer(dia, IntegerWidth(dia));
      out.Append(' ');
      out.Integer(mean, IntegerWidth(mean));
      const std::size_t length = out.Size() - start;
      if (length < c.after) out.Blanks(c.after - length);
      return;
    }
  }
}

// A recording's signs take few distinct values: settings and lab values stay put for long
// stretches, and the rest move in steps of their resolution. So for a whole table every column
// remembers the fields it has written, by the raw bytes they came from, and copies a field it
// has seen instead of writing the number again. A column whose values keep coming new (a real
// that wanders unrounded) stops asking after a probe, for there a lookup only adds to the work;
// and the memo is sized to the table, so that a short table does not clear room it never uses.
// On 65,535 samples of patient-like values (bench/rectool_bench, BM_WriterVitalsTable/0) this
// took the table from 3.6-3.8x a plain write of its bytes to 2.8-3.3x, on 655 samples from
// 3.8-4.2x to 3.2-3.5x; on the repetitive case the memo keeps its gain (1.9-2.2x, against
// about 4.8x with no memo at all).
class FieldMemo {
 public:
  // Room for `columns` columns of a table of `samples` samples; nothing when there is no room.
  static std::unique_ptr<FieldMemo> For(std::size_t columns, std::size_t samples) {
    int bits = kMinSlotBits;
    while (bits < kMaxSlotBits && (std::size_t{1} << bits) < samples / 4) ++bits;
    std::unique_ptr<FieldMemo> memo(platform::Allocate<FieldMemo>());
    if (memo == nullptr) return nullptr;
    memo->slots_.reset(platform::AllocateArray<Slot>(columns << bits));
    if (memo->slots_ == nullptr) return nullptr;
    memo->bits_ = bits;
    return memo;
  }

  void Append(Text& out, std::size_t column, const Column& c, const VitalSignSample& sample) {
    Probe& probe = probes_[column];
    if (probe.off) {
      AppendField(out, c, sample);
      return;
    }
    if (probe.tries < kProbeLength && ++probe.tries == kProbeLength)
      probe.off = probe.hits < kProbeLength / 2;
    const std::uint64_t key = Key(c, sample);
    // Two slots a key may sit in, so that a few keys that meet in one are still kept.
    const std::size_t first =
        (column << bits_) + (((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_)) & ~std::size_t{1});
    for (std::size_t i = first; i < first + 2; ++i) {
      const Slot& seen = slots_[i];
      if (seen.length != 0 && seen.key == key) {
        ++probe.hits;
        out.AppendShort(seen.text, seen.length);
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
  // Room for the few hundred values a column may take over a long case: with 256 slots the
  // writer alone took 16 % longer on the benchmark recording, as keys pushed each other out.
  static constexpr int kMaxSlotBits = 11;
  static constexpr int kMinSlotBits = 6;
  static constexpr std::size_t kText = 16;  // longer fields are written every time
  // Lookups after which a column that found fewer than half its fields stops asking.
  static constexpr std::uint32_t kProbeLength = 256;

  struct Slot {
    std::uint64_t key = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[kText] = {};
  };
  struct Probe {
    std::uint32_t tries = 0;
    std::uint32_t hits = 0;
    bool off = false;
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

  int bits_ = kMinSlotBits;
  std::unique_ptr<Slot[]> slots_;
  std::array<Probe, kVitalSignCount> probes_{};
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
    const Chosen chosen = ChosenColumns(signs);
    const std::unique_ptr<FieldMemo> memo = FieldMemo::For(chosen.count, body.SampleCount());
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
