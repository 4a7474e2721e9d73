#include "rectool/emit.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// A sample's fields as the CSV has them: each sign's columns with their offsets in the sample.
struct CsvColumn {
  std::string_view name;
  std::uint8_t offset;
  bool real;  // a single real; otherwise a signed 16-bit integer
};
struct SignColumns {
  std::array<CsvColumn, 3> columns;
  std::size_t count;
};

constexpr std::array<SignColumns, kSignCount> kSignColumns = {{
    {{{{"hr", 2, false}}}, 1},
    {{{{"abp_sys", 4, false}, {"abp_dia", 6, false}, {"abp_mean", 8, false}}}, 3},
    {{{{"cvp", 10, false}}}, 1},
    {{{{"pap_sys", 12, false}, {"pap_dia", 14, false}, {"pap_mean", 16, false}}}, 3},
    {{{{"paop", 18, false}}}, 1},
    {{{{"co", 20, true}}}, 1},
    {{{{"rr", 24, false}}}, 1},
    {{{{"tv", 26, false}}}, 1},
    {{{{"pip", 28, false}}}, 1},
    {{{{"eep", 30, false}}}, 1},
    {{{{"spo2", 32, false}}}, 1},
    {{{{"fio2", 34, false}}}, 1},
    {{{{"agin", 36, true}}}, 1},
    {{{{"aget", 40, true}}}, 1},
    {{{{"etco2", 44, true}}}, 1},
    {{{{"ph", 49, true}}}, 1},
    {{{{"pco2", 53, false}}}, 1},
    {{{{"po2", 55, false}}}, 1},
    {{{{"glucose", 57, false}}}, 1},
    {{{{"temp", 63, true}}}, 1},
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
    std::memcpy(bytes_.get() + size_, block, kBlock);
    size_ += length;
  }
  void Put(std::string_view text) {
    std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void EndRow() {
    bytes_[size_++] = '\n';
    if (size_ >= kPiece) Flush();
  }

 private:
  // Room for any one row: the time, the clock and 26 fields.
  static constexpr std::size_t kRowRoom = 40 * kBlock;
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
  explicit FieldMemo(std::size_t columns) : slots_(columns * kSlots) {}

  template <class Format>
  void Put(FieldBuffer& out, std::size_t column, std::uint64_t key, Format format) {
    Slot& slot = slots_[column * kSlots + ((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits))];
    if (slot.length == 0 || slot.key != key) {
      scratch_.Clear();
      format(scratch_);
      const std::string_view text = scratch_.View();
      if (text.size() > FieldBuffer::kBlock) {  // not for any sign's fields
        out.Put(text);
        return;
      }
      slot.key = key;
      slot.length = static_cast<std::uint8_t>(text.size());
      std::memcpy(slot.text, text.data(), text.size());
    }
    out.Put(slot.text, slot.length);
  }

 private:
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t length = 0;  // 0: empty; no field's text is
    char text[FieldBuffer::kBlock] = {};
  };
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
  void Put(FieldBuffer& out, std::uint16_t t) const {
    out.Put(entries_[t].text, entries_[t].length);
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

}  // namespace

void WriteVitalsCsv(const recording::RecorderBody& body, const SignSet& signs,
                    platform::ByteSink& sink) {
  std::vector<const SignColumns*> chosen;
  for (std::size_t i = 0; i < kSignCount; ++i)
    if (signs[i]) chosen.push_back(&kSignColumns[i]);
  FieldBuffer out(sink);
  out.Put("time_s,clock");
  for (const SignColumns* sign : chosen)
    for (std::size_t c = 0; c < sign->count; ++c) {
      out.Put(",");
      out.Put(sign->columns[c].name);
    }
  out.EndRow();
  const TimeTexts& times = TheTimeTexts();
  FieldMemo memo(chosen.size());
  body.ForEachSample([&](const recording::VitalSignSample& sample) {
    times.Put(out, sample.Time());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const SignColumns& sign = *chosen[i];
      const CsvColumn& first = sign.columns[0];
      // The raw bytes of the sign: one real, one integer or three integers in a row.
      std::uint64_t key = sample.Word(first.offset);
      if (first.real || sign.count == 3) key |= std::uint64_t{sample.Word(first.offset + 2u)} << 16;
      if (sign.count == 3) key |= std::uint64_t{sample.Word(first.offset + 4u)} << 32;
      memo.Put(out, i, key, [&](Text& text) {
        for (std::size_t c = 0; c < sign.count; ++c) {
          text.Append(',');
          if (sign.columns[c].real)
            AppendReal(text, sample.Real(sign.columns[c].offset));
          else
            text.Integer(sample.Integer(sign.columns[c].offset), 0);
        }
      });
    }
    out.EndRow();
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
