#include "rectool/emit.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recording/vital_sign_table.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

// Rows are gathered and handed to the sink in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

class Rows {
 public:
  explicit Rows(platform::ByteSink& sink) : sink_(sink) { text_.Reserve(kPiece + 4096); }
  ~Rows() { sink_.Write(text_.View()); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  Text& text() { return text_; }
  void EndRow() {
    text_.Append('\n');
    if (text_.Size() >= kPiece) {
      sink_.Write(text_.View());
      text_.Clear();
    }
  }

 private:
  platform::ByteSink& sink_;
  Text text_;
};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The CSV's names of each sign's columns, in the table's order; the sign's place in the sample
// says what they hold.
constexpr std::array<std::array<std::string_view, 3>, kSignCount> kCsvNames = {{
    {"hr"},      {"abp_sys", "abp_dia", "abp_mean"},
    {"cvp"},     {"pap_sys", "pap_dia", "pap_mean"},
    {"paop"},    {"co"},
    {"rr"},      {"tv"},
    {"pip"},     {"eep"},
    {"spo2"},    {"fio2"},
    {"agin"},    {"aget"},
    {"etco2"},   {"ph"},
    {"pco2"},    {"po2"},
    {"glucose"}, {"temp"},
}};

// The CSV of a long recording is written field by field into one piece of memory, every field
// copied as a fixed-size block and the end moved by its length: a few instructions a field.
class FieldBuffer {
 public:
  static constexpr std::size_t kBlock = 24;  // room taken by every copy; no field is longer

  explicit FieldBuffer(platform::ByteSink& sink)
      : sink_(sink), bytes_(new char[kPiece + kRowRoom]) {}
  ~FieldBuffer() { Flush(); }
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;

  // Copies `length` bytes of a block of kBlock bytes.
  void Put(const char* block, std::size_t length) {
    size_ = Put(Cursor(), block, length) - Begin();
  }
  void Put(std::string_view text) {
    std::memcpy(Cursor(), text.data(), text.size());
    size_ += text.size();
  }
  void EndRow() { EndRow(Cursor()); }

  // The same with the end of the text held by the caller, for the longest tables.
  char* Cursor() { return bytes_.get() + size_; }
  static char* Put(char* at, const char* block, std::size_t length) {
    std::memcpy(at, block, kBlock);
    return at + length;
  }
  // Ends the row that ends at `at`; gives where the next one starts.
  char* EndRow(char* at) {
    *at++ = '\n';
    size_ = static_cast<std::size_t>(at - Begin());
    if (size_ >= kPiece) Flush();
    return Cursor();
  }

 private:
  // Room for any one row: the time, the clock and 26 fields.
  static constexpr std::size_t kRowRoom = 40 * kBlock;
  char* Begin() { return bytes_.get(); }
  void Flush() {
    sink_.Write(std::string_view(bytes_.get(), size_));
    size_ = 0;
  }
  platform::ByteSink& sink_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// A recording's signs take few distinct values: settings and lab values stay put for long
// stretches, and the rest move in steps of their resolution. So for a whole table each sign
// remembers the texts of its columns (with the commas before them) by the raw values they came
// from, and copies a text it has seen instead of making it again.
class FieldMemo {
 public:
  explicit FieldMemo(std::size_t columns) : last_(columns, nullptr), slots_(columns * kSlots) {}

  // A block of FieldBuffer::kBlock bytes that starts with the text of `key` in `column`, and the
  // text's length; `format` makes the text into a Text when the memo does not hold it.
  struct Found {
    const char* text;
    std::size_t length;
  };
  template <class Format>
  Found Find(std::size_t column, std::uint64_t key, Format format) {
    // Most often a column holds what it held the line before.
    const Slot* last = last_[column];
    if (last != nullptr && last->key == key) return {last->text, last->length};
    // Two slots a key may sit in, the one used more lately first, so that a few keys that meet
    // in one place are all still kept.
    Slot* const pair =
        &slots_[column * kSlots + (((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)) & ~1ull)];
    Slot* hit = pair[0].length != 0 && pair[0].key == key   ? &pair[0]
                : pair[1].length != 0 && pair[1].key == key ? &pair[1]
                                                            : nullptr;
    if (hit == nullptr) {
      scratch_.Clear();
      format(scratch_);
      const std::string_view text = scratch_.View();
      // No sign's fields are longer; a longer text would come from the scratch, padded.
      if (text.size() > sizeof pair[0].text) {
        scratch_.Blanks(FieldBuffer::kBlock);
        return {scratch_.View().data(), text.size()};
      }
      pair[1] = pair[0];
      hit = &pair[0];
      hit->key = key;
      hit->length = static_cast<std::uint8_t>(text.size());
      std::memcpy(hit->text, text.data(), text.size());
    }
    Slot& slot = *hit;
    last_[column] = &slot;
    return {slot.text, slot.length};
  }

 private:
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  // One cache line's half; a copy of kBlock bytes from `text` stays inside the slot.
  struct alignas(32) Slot {
    std::uint64_t key = 0;
    char text[FieldBuffer::kBlock - 1] = {};
    std::uint8_t length = 0;  // 0: empty; no field's text is
  };
  static_assert(sizeof(Slot) == 32 && offsetof(Slot, text) + FieldBuffer::kBlock <= sizeof(Slot));
  std::vector<const Slot*> last_;  // the slot each column used last
  std::vector<Slot> slots_;
  Text scratch_;
};

// "time_s,hh:mm:ss" of every second a recording can have, made once.
class TimeTexts {
 public:
  static constexpr std::size_t kClockLength = 8;
  TimeTexts() {
    Text text;
    for (std::uint32_t t = 0; t <= 0xFFFF; ++t) {
      text.Clear();
      text.Integer(t, 0);
      text.Append(',');
      AppendClock(text, static_cast<std::uint16_t>(t));
      Entry& e = entries_[t];
      e.length = static_cast<std::uint8_t>(text.Size());
      std::memcpy(e.text, text.View().data(), text.Size());
    }
  }
  char* Put(char* at, std::uint16_t t) const {
    return FieldBuffer::Put(at, entries_[t].text, entries_[t].length);
  }
  std::string_view Seconds(std::uint16_t t) const {
    return std::string_view(entries_[t].text, entries_[t].length - kClockLength - 1u);
  }
  std::string_view Clock(std::uint16_t t) const {
    return std::string_view(entries_[t].text + entries_[t].length - kClockLength, kClockLength);
  }

 private:
  struct Entry {
    char text[FieldBuffer::kBlock];  // at most "65535,18:12:15"
    std::uint8_t length;
  };
  std::array<Entry, 0x10000> entries_;
};

const TimeTexts& TheTimeTexts() {
  static const TimeTexts texts;
  return texts;
}

// The decimal texts of 0..255, for the event records' type and subtype bytes.
class ByteTexts {
 public:
  ByteTexts() {
    for (int b = 0; b < 256; ++b) texts_[static_cast<std::size_t>(b)].Integer(b, 0);
  }
  std::string_view operator[](std::uint8_t b) const { return texts_[b].View(); }

 private:
  std::array<Text, 256> texts_;
};

const ByteTexts& TheByteTexts() {
  static const ByteTexts texts;
  return texts;
}

// Right-aligned in `width`, as the event text's columns are.
void AppendRight(Text& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.Blanks(width - text.size());
  out.Append(text);
}

// A sign's raw bytes (2, 4 or 6 of them), all that its text is made from.
std::uint64_t RawKey(const std::uint8_t* bytes, std::uint8_t width) {
  std::uint16_t low = 0;
  std::uint32_t wide = 0;
  switch (width) {
    case 2:
      std::memcpy(&low, bytes, 2);
      return low;
    case 4:
      std::memcpy(&wide, bytes, 4);
      return wide;
    default:
      std::memcpy(&wide, bytes, 4);
      std::memcpy(&low, bytes + 4, 2);
      return wide | std::uint64_t{low} << 32;
  }
}

}  // namespace

void WriteVitalsCsv(const recording::RecorderBody& body, const SignSet& signs,
                    platform::ByteSink& sink) {
  // Each chosen sign, where it lies and the width of its raw bytes.
  struct Chosen {
    std::size_t sign;
    recording::SignPlace place;
    std::uint8_t width;
  };
  std::vector<Chosen> chosen;
  for (std::size_t i = 0; i < kSignCount; ++i) {
    if (!signs[i]) continue;
    const recording::SignPlace& place = recording::kSignPlaces[i];
    const auto width = static_cast<std::uint8_t>(place.kind == recording::SignKind::Pressures ? 6
                                                 : place.kind == recording::SignKind::Real    ? 4
                                                                                              : 2);
    chosen.push_back({i, place, width});
  }
  FieldBuffer out(sink);
  out.Put("time_s,clock");
  for (const Chosen& c : chosen)
    for (std::size_t k = 0; k < (c.place.kind == recording::SignKind::Pressures ? 3u : 1u); ++k) {
      out.Put(",");
      out.Put(kCsvNames[c.sign][k]);
    }
  out.EndRow();
  const TimeTexts& times = TheTimeTexts();
  FieldMemo memo(chosen.size());
  char* at = out.Cursor();
  body.ForEachSample([&](const recording::VitalSignSample& sample) {
    at = times.Put(at, sample.Time());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const Chosen& c = chosen[i];
      const std::uint64_t key = RawKey(sample.bytes.data() + c.place.offset, c.width);
      const FieldMemo::Found found = memo.Find(i, key, [&](Text& text) {
        if (c.place.kind == recording::SignKind::Real) {
          text.Append(',');
          AppendReal(text, sample.Real(c.place.offset));
          return;
        }
        for (std::size_t k = 0; k < c.width / 2u; ++k) {
          text.Append(',');
          text.Integer(sample.Integer(c.place.offset + 2 * k), 0);
        }
      });
      at = FieldBuffer::Put(at, found.text, found.length);
    }
    at = out.EndRow(at);
  });
}

std::string_view CsvUnit(int drug) {
  return Trimmed(recording::DrugTable(drug).unit);
}

void WriteDrugCsv(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
                  platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s,time_min,plasma,effect,unit");
  rows.EndRow();
  const std::string_view unit = CsvUnit(drug);
  const bool inhaled = recording::IsInhaled(drug);
  const auto concentration = [&out, inhaled, drug](float stored) {
    if (inhaled)
      AppendReal(out, static_cast<double>(recording::ExactConcentration(stored, drug)));
    else
      AppendReal(out, stored);
  };
  for (std::size_t k = 1; k <= series.Count(); ++k) {
    const double seconds = recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k));
    AppendReal(out, seconds);
    out.Append(',');
    AppendReal(out, seconds / 60.0);
    out.Append(',');
    concentration(series.At(k).plasma);
    out.Append(',');
    concentration(series.At(k).effect);
    out.Append(',');
    AppendCsvField(out, unit);
    rows.EndRow();
  }
}

void WriteEventsCsv(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s,clock,type,subtype,text");
  rows.EndRow();
  Text text;
  const TimeTexts& times = TheTimeTexts();
  const ByteTexts& bytes = TheByteTexts();
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      out.Append(times.Seconds(t));
      out.Append(',');
      out.Append(times.Clock(t));
    } else {
      out.Append(',');
    }
    out.Append(',');
    out.Append(bytes[e.type]);
    out.Append(',');
    out.Append(bytes[e.subtype]);
    out.Append(',');
    text.Clear();
    AppendCp437AsUtf8(text, e.text);
    AppendCsvField(out, text.View());
    rows.EndRow();
  });
}

void WriteEventsText(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s  clock     type  subtype  text");
  rows.EndRow();
  const TimeTexts& times = TheTimeTexts();
  const ByteTexts& bytes = TheByteTexts();
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      AppendRight(out, times.Seconds(t), 6);
      out.Append("  ");
      out.Append(times.Clock(t));
    } else {
      out.Blanks(16);
    }
    out.Append("  ");
    AppendRight(out, bytes[e.type], 4);
    out.Append("  ");
    AppendRight(out, bytes[e.subtype], 7);
    out.Append("  ");
    AppendCp437AsUtf8(out, e.text);
    rows.EndRow();
  });
}

}  // namespace rectool
