#include "rectool/emit.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recording/vital_sign_table.hpp"
#include "rectool/ordered_output.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

// Rows are gathered and handed to the sink in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

class Rows {
 public:
  explicit Rows(platform::ByteSink& sink) : sink_(sink) { text_.Reserve(kPiece + 4096); }
  // What is left goes to the sink on Finish, never from the destructor: a write that fails
  // there, while another failure unwinds, would end the program.
  void Finish() {
    sink_.Write(text_.View());
    text_.Clear();
  }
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

// The CSV of a long recording is written field by field into one piece of memory, each field
// straight where it goes.
class FieldBuffer {
 public:
  explicit FieldBuffer(platform::ByteSink& sink)
      : sink_(sink), bytes_(new char[kPiece + kRowRoom]) {}
  // As Rows, what is left goes on Finish only.
  void Finish() { Flush(); }
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;

  void Put(std::string_view text) {
    std::memcpy(Cursor(), text.data(), text.size());
    size_ += text.size();
  }
  char* Cursor() { return bytes_.get() + size_; }
  // Ends the row that ends at `at`; gives where the next one starts.
  char* EndRow(char* at) {
    *at++ = '\n';
    size_ = static_cast<std::size_t>(at - bytes_.get());
    if (size_ >= kPiece) Flush();
    return Cursor();
  }

 private:
  // Room for any one row: the time and the clock, and 26 fields.
  static constexpr std::size_t kRowRoom = 40 * 32;
  void Flush() {
    sink_.Write(std::string_view(bytes_.get(), size_));
    size_ = 0;
  }
  platform::ByteSink& sink_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// "time_s,hh:mm:ss", as a CSV row starts.
char* PutTime(char* at, std::uint16_t t) {
  at = recording::PutInteger(at, t);
  *at++ = ',';
  return PutClock(at, t);
}

// The drug's sample times as decimals of `decimals` places: the first as an integer of that
// many places, and the step; decimals < 0 where the step is no decimal of at most six places.
struct DecimalTimes {
  std::int64_t first = 0;
  std::int64_t step = 0;
  int decimals = -1;
};

DecimalTimes DecimalTimeBase(const recording::DrugIndex& index, int drug) {
  const auto d = static_cast<std::size_t>(drug);
  const std::int64_t start = index.startTime[d], count = index.count[d];
  const std::int64_t span = std::int64_t{index.recordingLength} - start;
  DecimalTimes times;
  if (count <= 0 || span < 0) return times;
  std::int64_t scale = 1;
  for (int decimals = 0; decimals <= 6; ++decimals, scale *= 10) {
    if (span * scale % count == 0) {
      times.first = start * scale;
      times.step = span * scale / count;
      times.decimals = decimals;
      return times;
    }
  }
  return times;
}

// The minutes of a time of `places` at `decimals` places, where they are a decimal too.
bool AppendMinutes(Text& out, double minutes, std::int64_t places, int decimals) {
  if (decimals < 0) return false;
  for (int more = 0; more <= 2; ++more, places *= 10)
    if (places % 60 == 0) return AppendDecimalReal(out, minutes, places / 60, decimals + more);
  return false;
}

// The minutes of the times as decimals, where the first time and the step make whole
// multiples of 60 at up to two more places; decimals < 0 where they do not.
DecimalTimes MinutesBase(const DecimalTimes& seconds) {
  DecimalTimes minutes;
  if (seconds.decimals < 0) return minutes;
  std::int64_t first = seconds.first, step = seconds.step;
  for (int more = 0; more <= 2; ++more, first *= 10, step *= 10) {
    if (first % 60 == 0 && step % 60 == 0) {
      minutes.first = first / 60;
      minutes.step = step / 60;
      minutes.decimals = seconds.decimals + more;
      return minutes;
    }
  }
  return minutes;
}

// A decimal of up to five whole digits and eight places that grows by a fixed step, kept as
// its own text: a step adds the step's few digits, and the value's text is a slice of it.
class DecimalCounter {
 public:
  // Five whole digits hold any time of a recording in seconds, and keep the plain form the
  // shorter one, as AppendReal takes it, for every value of at least 1.
  static constexpr int kWholeDigits = 5, kMostPlaces = 8;
  static constexpr std::size_t kTextRoom = 14;  // "12345.12345678"
  // Whether values from `value` up to `value` + `steps` steps fit.
  static bool Holds(std::int64_t value, std::int64_t step, std::int64_t steps, int decimals) {
    std::int64_t limit = 1;
    for (int i = 0; i < kWholeDigits + decimals; ++i) limit *= 10;
    return decimals >= 0 && decimals <= kMostPlaces && value >= 0 && step >= 0 && steps >= 0 &&
           value < limit && (step == 0 || (limit - value) / step > steps);
  }
  DecimalCounter(std::int64_t value, std::int64_t step, int decimals)
      : value_(value), step_(step), decimals_(decimals) {
    for (int i = 0; i < decimals; ++i) scale_ *= 10;
    text_.fill('0');
    text_[kPoint] = '.';
    stepDigits_.fill(0);
    for (int i = Lowest(); value > 0 || step > 0; i = Next(i)) {
      text_[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      stepDigits_[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(step % 10);
      if (step % 10 != 0) stepTop_ = i;
      if (value % 10 != 0 && i < lead_) lead_ = i;
      value /= 10;
      step /= 10;
    }
  }

  std::int64_t Value() const { return value_; }
  // Whether v is the double nearest to the decimal, as AppendDecimalReal checks it.
  bool Is(double v) const {
    const double nearest = static_cast<double>(value_) / scale_;
    return std::memcmp(&nearest, &v, sizeof v) == 0;
  }
  bool BelowOne() const { return lead_ == kPoint - 1 && text_[kPoint - 1] == '0'; }

  void Step() {
    value_ += step_;
    int carry = 0, i = Lowest();
    for (; i >= stepTop_; i = Next(i)) {
      const auto at = static_cast<std::size_t>(i);
      const int d = text_[at] - '0' + stepDigits_[at] + carry;
      carry = d >= 10 ? 1 : 0;
      text_[at] = static_cast<char>('0' + d - 10 * carry);
    }
    int top = stepTop_;  // the highest digit changed, never a 0 (the counter only grows)
    for (; carry != 0; i = Next(i)) {
      char& digit = text_[static_cast<std::size_t>(i)];
      carry = digit == '9' ? 1 : 0;
      digit = carry != 0 ? '0' : static_cast<char>(digit + 1);
      top = i;
    }
    if (top < lead_) lead_ = top;
  }

  // The text as AppendReal has it ("72.0", "1830.36"), where the value is at least 1.
  char* Put(char* at) const {
    // The last place that is not 0: the places read as one word, a byte each.
    static_assert(kMostPlaces == sizeof(std::uint64_t));
    std::uint64_t places;
    std::memcpy(&places, text_.data() + kPoint + 1, sizeof places);
    places -= 0x3030303030303030ull;  // each byte its digit: never below '0', so no borrow
    int shown = 1;
    if (places != 0) {
      if constexpr (std::endian::native == std::endian::little)
        shown = (63 - std::countl_zero(places)) / 8 + 1;
      else
        shown = std::countr_zero(places) / 8 + 1;
    }
    const auto length = static_cast<std::size_t>(kPoint + 1 + shown - lead_);
    std::memcpy(at, text_.data() + lead_, length);
    return at + length;
  }

 private:
  static constexpr int kPoint = kWholeDigits;
  int Lowest() const { return decimals_ > 0 ? kPoint + decimals_ : kPoint - 1; }
  static int Next(int i) { return i == kPoint + 1 ? kPoint - 1 : i - 1; }

  // The whole digits, the point and the places.
  std::array<char, kTextRoom> text_;
  std::array<std::int8_t, kPoint + 1 + kMostPlaces> stepDigits_;
  std::int64_t value_, step_;
  double scale_ = 1;  // 10^decimals
  int decimals_;
  int stepTop_ = kPoint + 1 + kMostPlaces;  // the step's highest digit; past the end for 0
  int lead_ = kPoint - 1;                   // the highest whole digit shown
};

}  // namespace

void WriteVitalsCsv(const recording::RecorderBody& body, const SignSet& signs,
                    platform::ByteSink& sink, unsigned threads) {
  // Where each column's value lies in a sample, and whether it is a real.
  struct Column {
    std::size_t offset;
    bool real;
  };
  std::vector<Column> columns;
  {
    FieldBuffer out(sink);
    out.Put("time_s,clock");
    for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
      if (!signs.test(static_cast<std::size_t>(f.sign))) continue;
      for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
        columns.push_back({f.ColumnOffset(k), f.IsReal()});
        out.Put(",");
        out.Put(f.columns[k]);
      }
    }
    out.EndRow(out.Cursor());
    out.Finish();
  }
  // Every field is converted as it comes: memos of the texts of the 16-bit integers, of the
  // reals and of the times were tried, and on 65,535 patient-like samples the reals' memo made
  // the CSV 7 % slower, the times' gained 1 % and the integers' 9 % (bench/rectool_bench,
  // BM_WriterVitalsCsv/0), short of what a memo must gain to be kept. Without their making and
  // clearing at start-up, the whole command on a sample recording of 740 samples takes half
  // the time it took with them (2.9 against 5.3-5.5 ms).
  WriteRows(body.SampleCount(), threads, sink,
            [&](std::size_t begin, std::size_t end, platform::ByteSink& to) {
              FieldBuffer out(to);
              char* at = out.Cursor();
              for (std::size_t i = begin; i < end; ++i) {
                const recording::VitalSignSample& sample = body.Sample(i);
                at = PutTime(at, sample.Time());
                for (const Column& c : columns) {
                  *at++ = ',';
                  at = c.real ? PutReal(at, sample.Real(c.offset))
                              : recording::PutInteger(at, sample.Integer(c.offset));
                }
                at = out.EndRow(at);
              }
              out.Finish();
            });
}

std::string_view CsvUnit(int drug) {
  return Trimmed(recording::DrugTable(drug).unit);
}

namespace {

// What every row of a drug's CSV shares, made once.
struct DrugCsvFacts {
  DrugCsvFacts(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug)
      : series(series),
        drug(drug),
        inhaled(recording::IsInhaled(drug)),
        time(DecimalTimeBase(index, drug)),
        minuteTime(MinutesBase(time)),
        clock(index, drug),
        exactSeconds(index.startTime[static_cast<std::size_t>(drug)] == 0) {
    AppendCsvField(unitField, CsvUnit(drug));
    unit = unitField.View();
    tail[0] = ',';
    shortTail = unit.size() < tail.size();
    if (shortTail) std::memcpy(tail.data() + 1, unit.data(), unit.size());
  }
  DrugCsvFacts(const DrugCsvFacts&) = delete;
  DrugCsvFacts& operator=(const DrugCsvFacts&) = delete;

  const recording::DrugSeries& series;
  int drug;
  bool inhaled;
  // The unit's field is the same on every row.
  Text unitField;
  std::string_view unit;
  // Where the step is a decimal of a few places (0.072 s for 100,000 samples over two hours),
  // every time is one: its digits come from a running count of those places, and only a time
  // whose double is not the decimal's goes through the search for the shortest digits. The
  // minutes are one as well where the step and the first time are whole multiples of 60 at
  // up to two more places. On 100,000 samples (bench/rectool_bench, BM_WriterDrugCsv) the
  // counters took the CSV from 4.5-5.1x a plain write of its bytes to 3.7-4.5x so, a fifth of
  // the writer's own time; measured again beside the shortest conversion of every time, with
  // the doubles' faster digits, the CSV takes 1.21x as long without them.
  DecimalTimes time;
  DecimalTimes minuteTime;
  // The row's end after the concentrations, copied in one piece where it is short.
  std::array<char, 32> tail{};
  bool shortTail = false;
  recording::SampleClock clock;
  // From the start of the recording, (k - 1) * span is exact and its one division by the count
  // is rounded correctly: every time is the double nearest to its decimal.
  bool exactSeconds;
};

// The counter of the times of rows begin + 1 to end, where their texts fit one.
std::optional<DecimalCounter> CounterFrom(const DecimalTimes& t, std::size_t begin,
                                          std::size_t end) {
  const std::int64_t value = t.first + static_cast<std::int64_t>(begin) * t.step;
  const auto steps = static_cast<std::int64_t>(end - begin);
  return t.decimals >= 0 && DecimalCounter::Holds(value, t.step, steps, t.decimals)
             ? std::optional<DecimalCounter>(std::in_place, value, t.step, t.decimals)
             : std::nullopt;
}

// The fields of a row are written straight into the text's room, which holds the two times,
// the two concentrations and the short unit's tail.
constexpr std::size_t kDrugRoom = 128;

// A row's time in seconds and in minutes, from the counters where they hold its text.
inline char* PutDrugTimes(const DrugCsvFacts& f, Text& out, char* at, double seconds,
                          std::int64_t places, std::optional<DecimalCounter>& secondsText,
                          std::optional<DecimalCounter>& minutesText) {
  if (secondsText && !secondsText->BelowOne() && (f.exactSeconds || secondsText->Is(seconds))) {
    at = secondsText->Put(at);
  } else {
    out.Close(at);
    if (f.time.decimals < 0 || !AppendDecimalReal(out, seconds, places, f.time.decimals))
      AppendReal(out, seconds);
    at = out.Open(kDrugRoom);
  }
  *at++ = ',';
  const double minutes = seconds / 60.0;
  if (minutesText && !minutesText->BelowOne() && minutesText->Is(minutes)) {
    at = minutesText->Put(at);
  } else {
    out.Close(at);
    if (!AppendMinutes(out, minutes, places, f.time.decimals)) AppendReal(out, minutes);
    at = out.Open(kDrugRoom);
  }
  if (secondsText) secondsText->Step();
  if (minutesText) minutesText->Step();
  return at;
}

// Rows begin + 1 to end of a drug's CSV.
void WriteDrugCsvRows(const DrugCsvFacts& f, std::size_t begin, std::size_t end,
                      platform::ByteSink& to) {
  Rows rows(to);
  Text& out = rows.text();
  const auto concentration = [&](char* at, float stored) {
    if (f.inhaled)
      return PutReal(at, static_cast<double>(recording::ExactConcentration(stored, f.drug)));
    return PutReal(at, stored);
  };
  std::int64_t places = f.time.first + static_cast<std::int64_t>(begin) * f.time.step;
  std::optional<DecimalCounter> secondsText = CounterFrom(f.time, begin, end);
  std::optional<DecimalCounter> minutesText = CounterFrom(f.minuteTime, begin, end);
  for (std::size_t k = begin + 1; k <= end; ++k, places += f.time.step) {
    char* at = out.Open(kDrugRoom);
    const double seconds = f.clock.Seconds(static_cast<std::int64_t>(k));
    at = PutDrugTimes(f, out, at, seconds, places, secondsText, minutesText);
    *at++ = ',';
    at = concentration(at, f.series.At(k).plasma);
    *at++ = ',';
    at = concentration(at, f.series.At(k).effect);
    if (f.shortTail) {
      std::memcpy(at, f.tail.data(), 1 + f.unit.size());
      at += 1 + f.unit.size();
      out.Close(at);
    } else {
      *at++ = ',';
      out.Close(at);
      out.Append(f.unit);
    }
    rows.EndRow();
  }
  rows.Finish();
}

}  // namespace

void WriteDrugCsv(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
                  platform::ByteSink& sink, unsigned threads) {
  {
    Rows rows(sink);
    rows.text().Append("time_s,time_min,plasma,effect,unit");
    rows.EndRow();
    rows.Finish();
  }
  const DrugCsvFacts facts(index, series, drug);
  WriteRows(series.Count(), threads, sink,
            [&facts](std::size_t begin, std::size_t end, platform::ByteSink& to) {
              WriteDrugCsvRows(facts, begin, end, to);
            });
}

void WriteEventsCsv(const recording::RecorderBody& body, platform::ByteSink& sink,
                    const EventRows& how) {
  Rows rows(sink);
  Text& out = rows.text();
  if (how.head) {
    out.Append(how.file.empty() ? "time_s,clock,type,subtype,text"
                                : "file,time_s,clock,type,subtype,text");
    rows.EndRow();
  }
  Text file;
  if (!how.file.empty()) {
    AppendCsvField(file, how.file);
    file.Append(',');
  }
  std::size_t i = 0;
  Text text;
  // The fields before the text go straight into the row's room. Tables of every time's and
  // every byte's text, made once, gained 4-7 % on the patient-like recording's events
  // (bench/rectool_bench, BM_WriterEventsCsv/0), short of what keeps a table, and the times'
  // one was made in full at start-up whatever the recording's length.
  constexpr std::size_t kRoom = 64;
  body.ForEachEvent([&](const recording::Event& e) {
    if (how.chosen != nullptr && !(*how.chosen)[i++]) return;
    out.Append(file.View());
    char* at = out.Open(kRoom);
    if (e.sampleBefore != recording::kNoSample)
      at = PutTime(at, body.Sample(e.sampleBefore).Time());
    else
      *at++ = ',';
    *at++ = ',';
    at = recording::PutInteger(at, e.type);
    *at++ = ',';
    at = recording::PutInteger(at, e.subtype);
    *at++ = ',';
    out.Close(at);
    text.Clear();
    AppendCp437AsUtf8(text, e.text);
    AppendCsvField(out, text.View());
    rows.EndRow();
  });
  rows.Finish();
}

void WriteEventsText(const recording::RecorderBody& body, platform::ByteSink& sink,
                     const EventRows& how) {
  Rows rows(sink);
  Text& out = rows.text();
  if (how.head) {
    out.Append("time_s  clock     type  subtype  text");
    rows.EndRow();
  }
  std::size_t i = 0;
  body.ForEachEvent([&](const recording::Event& e) {
    if (how.chosen != nullptr && !(*how.chosen)[i++]) return;
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      out.Integer(t, 6);
      out.Append("  ");
      AppendClock(out, t);
    } else {
      out.Blanks(16);
    }
    out.Append("  ");
    out.Integer(e.type, 4);
    out.Append("  ");
    out.Integer(e.subtype, 7);
    out.Append("  ");
    AppendCp437AsUtf8(out, e.text);
    rows.EndRow();
  });
  rows.Finish();
}

}  // namespace rectool
