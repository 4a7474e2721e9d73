#include "rectool/edf.hpp"

#include <edflib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recording/number_text.hpp"
#include "rectool/text.hpp"

namespace rectool {

namespace {

constexpr std::size_t kLabelChars = 16;
constexpr std::size_t kUnitChars = 8;
constexpr std::size_t kLimitChars = 8;
// EDFlib keeps this many bytes of an annotation's text when it writes one.
constexpr std::size_t kAnnotationBytes = 40;
// A data record holds one annotation in each annotation signal, and EDFlib takes at most this
// many annotation signals, all signals together at most EDFLIB_MAXSIGNALS.
constexpr int kMostAnnotationSignals = 64;
// The onsets EDFlib takes are in units of 100 microseconds.
constexpr double kOnsetUnitsPerSecond = 10000;
// The latest onset written: about 30 years, far past any recording, and far from overflowing the
// onset's units.
constexpr double kLatestOnset = 1e9;
// The data record's duration is set in units of 10 microseconds.
constexpr double kRecordUnitsPerSecond = 100000;

// The numbers an 8-character header field can hold exactly: n / 10^decimals.
struct Decimal {
  std::int64_t n = 0;
  int decimals = 0;

  std::string Text() const {
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (decimals > 0) {
      if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
      digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    if (n < 0) digits.insert(0, 1, '-');
    return digits;
  }
};

// The double a number's text reads as, whatever the locale.
double ParseNumber(std::string_view text) {
  double v = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The tightest 8-character decimal on the `up` side of x (>= x when up, <= x otherwise), or
// nothing when x is beyond what 8 characters span.
std::optional<double> Round8(double x, bool up) {
  for (int decimals = 6; decimals >= 0; --decimals) {
    const double scaled = x * std::pow(10.0, decimals);
    if (std::fabs(scaled) > 1e9) continue;
    Decimal d{static_cast<std::int64_t>(up ? std::ceil(scaled) : std::floor(scaled)), decimals};
    // The product above is rounded; the decimal's own value decides.
    for (int step = 0; step < 3; ++step) {
      const double v = ParseNumber(d.Text());
      if (up ? v >= x : v <= x) break;
      d.n += up ? 1 : -1;
    }
    while (d.decimals > 0 && d.n % 10 == 0) d.n /= 10, --d.decimals;
    const std::string text = d.Text();
    const double v = ParseNumber(text);
    if (text.size() <= kLimitChars && (up ? v >= x : v <= x)) return v == 0 ? 0 : v;
  }
  return std::nullopt;
}

// What 8 characters span.
constexpr double kLowestLimit = -9999999;
constexpr double kHighestLimit = 99999999;

// Round8 for an x within that span.
double Limit(double x, bool up) {
  return Round8(x, up).value_or(up ? kHighestLimit : kLowestLimit);
}

// Printable ASCII as it is, any other character (or byte that is not UTF-8) as one '_', cut to
// `most` characters.
std::string Ascii(std::string_view text, std::size_t most) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < most;) {
    const char c = text[i];
    out += c >= ' ' && c <= '~' ? c : '_';
    i += std::max<std::size_t>(1, recording::Utf8Length(text, i));
  }
  return out;
}

// A header field is padded with blanks, so blanks at its ends do not read back.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Labels cut to 16 characters may meet; a reader matches signals by label, so a later one ends
// in "~2", "~3" and so on instead. The annotation signals' label is taken from the start: a
// reader would take a signal under it for annotations.
std::vector<std::string> UniqueLabels(const std::vector<EdfSignal>& signals) {
  std::vector<std::string> labels;
  std::set<std::string> taken = {"EDF Annotations", "BDF Annotations"};
  for (const EdfSignal& s : signals) {
    const std::string name = Trimmed(s.label).empty() ? std::string("signal") : Trimmed(s.label);
    std::string label = Trimmed(Ascii(name, kLabelChars));
    for (int k = 2; taken.contains(label); ++k) {
      std::string tail = std::to_string(k);
      tail.insert(0, 1, '~');
      label = Ascii(name, kLabelChars - tail.size()) + tail;
    }
    taken.insert(label);
    labels.push_back(std::move(label));
  }
  return labels;
}

// UTF-8 with every byte that is not UTF-8 as U+FFFD and every control character as a blank (the
// annotations' own separators are control bytes), cut at a character's end to what EDFlib
// keeps. `cut` tells whether anything was left off.
std::string AnnotationText(std::string_view text, bool& cut) {
  std::string out;
  cut = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = recording::Utf8Length(text, i);
    std::string_view piece = length == 0 ? "\xEF\xBF\xBD" : text.substr(i, length);
    const auto c = static_cast<unsigned char>(piece[0]);
    if (c < 0x20 || c == 0x7F) piece = " ";
    if (out.size() + piece.size() > kAnnotationBytes) {
      cut = true;
      break;
    }
    out += piece;
    i += length == 0 ? 1 : length;
  }
  return out;
}

bool HoldsDate(const EdfDateTime& t) {
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1985 || t.year > 2084 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  const bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
  const int days = t.month == 2 && !leap ? 28 : kDays[static_cast<std::size_t>(t.month - 1)];
  return t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

std::string Two(int v) {
  std::string text = std::to_string(v);
  if (v >= 0 && v < 10) text.insert(0, 1, '0');
  return text;
}

// Everything the file is made of, worked out before EDFlib is called.
struct Plan {
  EdfReport report;
  int recordUnits = 0;  // the data record's duration in 10 microseconds
  std::size_t samples = 0;
  std::vector<int> digital;  // sample by sample, signal by signal within each
  struct Note {
    long long onset = 0;  // 100 microseconds
    std::string text;
  };
  std::vector<Note> annotations;
  int annotationSignals = 1;
  EdfDateTime start{1985, 1, 1, 0, 0, 0};
  std::string patient;
};

void CheckInput(const EdfInput& input) {
  if (input.signals.empty()) throw std::invalid_argument("no signal to write");
  if (input.signals.size() >= EDFLIB_MAXSIGNALS)
    throw std::invalid_argument("EDF holds at most " + std::to_string(EDFLIB_MAXSIGNALS - 1) +
                                " signals");
  const std::size_t n = input.signals.front().values.size();
  if (n == 0) throw std::invalid_argument("no sample to write");
  for (const EdfSignal& s : input.signals)
    if (s.values.size() != n) throw std::invalid_argument("the signals are not of one length");
  const double units = input.step * kRecordUnitsPerSecond;
  if (!(input.step >= 0.001 && input.step <= 60) || std::fabs(units - std::round(units)) > 1e-6)
    throw std::invalid_argument(
        "EDF's data records last from 1 ms to 60 s, in steps of 10 microseconds");
}

void PlanAnnotations(const EdfInput& input, Plan& plan) {
  std::size_t early = 0;
  std::size_t cut = 0;
  for (const EdfAnnotation& a : input.annotations) {
    if (!(a.onset >= 0 && a.onset <= kLatestOnset)) {
      ++early;
      continue;
    }
    bool wasCut = false;
    std::string text = AnnotationText(a.text, wasCut);
    cut += wasCut;
    plan.annotations.push_back({std::llround(a.onset * kOnsetUnitsPerSecond), std::move(text)});
  }
  std::stable_sort(plan.annotations.begin(), plan.annotations.end(),
                   [](const Plan::Note& a, const Plan::Note& b) { return a.onset < b.onset; });
  // One annotation fits in each data record of each annotation signal; the latest are left out
  // where even the most annotation signals cannot hold them all.
  const std::size_t records = plan.samples;
  const std::size_t most =
      std::min<std::size_t>(kMostAnnotationSignals, EDFLIB_MAXSIGNALS - input.signals.size());
  const std::size_t wanted = (plan.annotations.size() + records - 1) / records;
  plan.annotationSignals = static_cast<int>(std::clamp<std::size_t>(wanted, 1, most));
  const std::size_t room = records * static_cast<std::size_t>(plan.annotationSignals);
  const std::size_t over = plan.annotations.size() > room ? plan.annotations.size() - room : 0;
  plan.annotations.resize(plan.annotations.size() - over);
  plan.report.annotations = plan.annotations.size();
  const auto say = [&](std::size_t count, const std::string& one, const std::string& many) {
    if (count > 0) plan.report.notes.push_back(std::to_string(count) + (count == 1 ? one : many));
  };
  say(early, " event lies before the recording's start or past EDF's reach and was left out",
      " events lie before the recording's start or past EDF's reach and were left out");
  say(over, " event does not fit in the file's data records and was left out",
      " events do not fit in the file's data records and were left out");
  say(cut, " event text was cut to the 40 bytes EDF's annotations keep",
      " event texts were cut to the 40 bytes EDF's annotations keep");
}

void PlanHeader(const EdfInput& input, Plan& plan) {
  if (input.start && HoldsDate(*input.start)) {
    plan.start = *input.start;
  } else {
    const std::string shown =
        input.start ? std::to_string(input.start->year) + "-" + Two(input.start->month) + "-" +
                          Two(input.start->day) + " " + Two(input.start->hour) + ":" +
                          Two(input.start->minute) + ":" + Two(input.start->second)
                    : std::string("not known");
    plan.report.notes.push_back("the recording's date (" + shown +
                                ") cannot be held in EDF, which spans 1985 to 2084; the header "
                                "says 1985-01-01 00:00:00");
  }
  // EDF+ splits the patient field at blanks.
  plan.patient = Ascii(input.patient, 80);
  std::replace(plan.patient.begin(), plan.patient.end(), ' ', '_');
  if (plan.patient.empty()) plan.patient = "X";
}

Plan MakePlan(const EdfInput& input) {
  CheckInput(input);
  Plan plan;
  plan.samples = input.signals.front().values.size();
  plan.recordUnits = static_cast<int>(std::lround(input.step * kRecordUnitsPerSecond));
  const EdfDigitalRange digital = DigitalRange(input.kind);
  const std::vector<std::string> labels = UniqueLabels(input.signals);
  const std::size_t count = input.signals.size();
  plan.digital.resize(plan.samples * count);
  for (std::size_t s = 0; s < count; ++s) {
    const EdfSignal& signal = input.signals[s];
    EdfSignalReport r;
    r.label = labels[s];
    r.unit = Trimmed(Ascii(Trimmed(signal.unit), kUnitChars));
    r.range = ChooseRange(signal.values, input.kind);
    const auto steps = static_cast<double>(digital.max - digital.min);
    for (std::size_t i = 0; i < plan.samples; ++i) {
      const double v = signal.values[i];
      int& out = plan.digital[i * count + s];
      if (!std::isfinite(v)) {
        out = digital.min;
        ++r.missing;
        continue;
      }
      // Steps above the digital minimum; the first is the lowest a finite value may take.
      const double above = (v - r.range.min) / r.range.resolution;
      double q = std::round(above);
      if (above < 0.5 || above > steps + 0.5) {
        ++r.clipped;
        q = above < 0.5 ? 1 : steps;
      }
      out = digital.min + static_cast<int>(std::clamp(q, 1.0, steps));
    }
    if (r.clipped > 0)
      plan.report.notes.push_back(
          r.label + ": " + std::to_string(r.clipped) +
          (r.clipped == 1 ? " value lies beyond what EDF's header can hold (-9999999 to "
                            "99999999) and was written at the range's edge"
                          : " values lie beyond what EDF's header can hold (-9999999 to "
                            "99999999) and were written at the range's edge"));
    plan.report.signals.push_back(std::move(r));
  }
  PlanAnnotations(input, plan);
  PlanHeader(input, plan);
  return plan;
}

// EDFlib's table of open files is shared by every thread and guarded by nothing.
std::mutex& EdflibMutex() {
  static std::mutex mutex;
  return mutex;
}

// A file in memory, with no name, removed when closed.
class AnonymousFile {
 public:
  AnonymousFile() : fd_(memfd_create("rectool-edf", MFD_CLOEXEC)) {
    if (fd_ < 0)
      throw std::runtime_error("cannot make a file in memory for EDFlib: " +
                               platform::ErrorText(errno));
  }
  AnonymousFile(const AnonymousFile&) = delete;
  AnonymousFile& operator=(const AnonymousFile&) = delete;
  ~AnonymousFile() { close(fd_); }
  int Descriptor() const { return fd_; }
  // A path that opens this file again, for a library that only takes paths.
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

std::string ReadAll(int fd) {
  std::string bytes;
  char piece[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, piece, sizeof piece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw std::runtime_error("cannot read back EDFlib's file: " + platform::ErrorText(errno));
    if (got == 0) return bytes;
    bytes.append(piece, static_cast<std::size_t>(got));
    at += got;
  }
}

// EDFlib prints a limit's digits and cuts them at 8 characters; the double nearest to a decimal
// may lie just below it (7.1 is 7.0999...), so it is given one step further from zero, which
// prints as the decimal and still reads back as the same double.
double AwayFromZero(double v) {
  return v == 0 ? v : std::nextafter(v, std::copysign(std::numeric_limits<double>::infinity(), v));
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("EDFlib could not ") + what);
}

// The header's limits as they were written, checked against the ones chosen: a reader takes
// the values from this text alone.
void CheckLimits(std::string_view bytes, const Plan& plan) {
  Check(bytes.size() >= 256, "write the header");
  const std::size_t total = static_cast<std::size_t>(ParseNumber(bytes.substr(252, 4)));
  Check(total >= plan.report.signals.size() && bytes.size() >= 256 * (total + 1),
        "write the signals' headers");
  const auto field = [&](std::size_t offset, std::size_t width, std::size_t s) {
    std::string_view text = bytes.substr(256 + total * offset + s * width, width);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  };
  for (std::size_t s = 0; s < plan.report.signals.size(); ++s) {
    const EdfSignalReport& r = plan.report.signals[s];
    if (ParseNumber(field(104, 8, s)) != r.range.min ||
        ParseNumber(field(112, 8, s)) != r.range.max)
      throw std::logic_error("EDFlib wrote other limits than " + std::string(r.label) + "'s");
  }
}

// Writes the planned file with EDFlib into `file` and gives its bytes.
std::string WriteWithEdflib(const Plan& plan, EdfKind kind, const AnonymousFile& file) {
  const std::lock_guard lock(EdflibMutex());
  const int count = static_cast<int>(plan.report.signals.size());
  const int handle = edfopen_file_writeonly(
      file.Path().c_str(), kind == EdfKind::Edf ? EDFLIB_FILETYPE_EDFPLUS : EDFLIB_FILETYPE_BDFPLUS,
      count);
  Check(handle >= 0, "start the file");
  bool closed = false;
  try {
    const EdfDigitalRange digital = DigitalRange(kind);
    for (int s = 0; s < count; ++s) {
      const EdfSignalReport& r = plan.report.signals[static_cast<std::size_t>(s)];
      Check(edf_set_samplefrequency(handle, s, 1) == 0 &&
                edf_set_physical_maximum(handle, s, AwayFromZero(r.range.max)) == 0 &&
                edf_set_physical_minimum(handle, s, AwayFromZero(r.range.min)) == 0 &&
                edf_set_digital_maximum(handle, s, digital.max) == 0 &&
                edf_set_digital_minimum(handle, s, digital.min) == 0 &&
                edf_set_label(handle, s, r.label.c_str()) == 0 &&
                edf_set_physical_dimension(handle, s, r.unit.c_str()) == 0,
            "set up a signal");
    }
    const EdfDateTime& t = plan.start;
    Check(edf_set_datarecord_duration(handle, plan.recordUnits) == 0 &&
              edf_set_number_of_annotation_signals(handle, plan.annotationSignals) == 0 &&
              edf_set_startdatetime(handle, t.year, t.month, t.day, t.hour, t.minute, t.second) ==
                  0 &&
              edf_set_patientcode(handle, plan.patient.c_str()) == 0,
          "set up the header");
    std::vector<int> record(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < plan.samples; ++i) {
      std::copy_n(plan.digital.begin() + static_cast<std::ptrdiff_t>(i * record.size()),
                  record.size(), record.begin());
      Check(edf_blockwrite_digital_samples(handle, record.data()) == 0, "write a data record");
    }
    for (const Plan::Note& a : plan.annotations)
      Check(edfwrite_annotation_utf8(handle, a.onset, -1, a.text.c_str()) == 0,
            "write an annotation");
    closed = true;
    Check(edfclose_file(handle) == 0, "finish the file");
  } catch (...) {
    if (!closed) edfclose_file(handle);
    throw;
  }
  return ReadAll(file.Descriptor());
}

}  // namespace

EdfDigitalRange DigitalRange(EdfKind kind) {
  return kind == EdfKind::Edf ? EdfDigitalRange{-32768, 32767} : EdfDigitalRange{-8388608, 8388607};
}

EdfRange ChooseRange(double lowest, double highest, EdfKind kind) {
  const EdfDigitalRange digital = DigitalRange(kind);
  const auto steps = static_cast<double>(digital.max - digital.min);
  double high = std::clamp(highest, kLowestLimit + 1, kHighestLimit);
  double low = std::clamp(lowest, kLowestLimit, high);
  // Readers work the values out in double precision from the limits (min + code * step, or
  // through an offset of max / step codes), which is exact to about 1e-16 of the values'
  // size. A step much finer than that would be lost in their arithmetic, and none of the values
  // carries such digits, so the step is at least a billionth of the values' size.
  const double finest = std::max(std::fabs(low), std::fabs(high)) * 1e-9 * (steps - 1);
  if (high - low < finest) {
    const double middle = low / 2 + high / 2;
    high = std::min(kHighestLimit, middle + finest / 2);
    low = std::max(kLowestLimit, high - finest);
    high = low + finest;
  }
  EdfRange range;
  range.max = Limit(high, true);
  // The lowest value must sit a whole step above the minimum, which is kept for "no value":
  // min <= low - (max - min) / steps, that is min <= low - (max - low) / (steps - 1).
  const double target = std::max(kLowestLimit, low - (range.max - low) / (steps - 1));
  range.min = Limit(target, false);
  // A constant signal whose value the header holds exactly: the range takes the next number
  // below it.
  if (range.min >= range.max) range.min = Limit(std::nextafter(range.max, -HUGE_VAL), false);
  range.resolution = (range.max - range.min) / steps;
  return range;
}

EdfRange ChooseRange(const std::vector<double>& values, EdfKind kind) {
  double lowest = HUGE_VAL;
  double highest = -HUGE_VAL;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  if (lowest > highest) lowest = highest = 0;
  return ChooseRange(lowest, highest, kind);
}

EdfReport PlanEdf(const EdfInput& input) {
  return MakePlan(input).report;
}

EdfReport WriteEdf(const EdfInput& input, platform::ByteSink& out) {
  Plan plan = MakePlan(input);
  // EDFlib writes to a path and nowhere else; rectool's outputs are written whole or not at all
  // through the sink, to a file or the standard output. So EDFlib writes to a file in memory,
  // reached through its descriptor's path, and the finished bytes go on to the sink.
  const AnonymousFile file;
  const std::string bytes = WriteWithEdflib(plan, input.kind, file);
  CheckLimits(bytes, plan);
  out.Write(bytes);
  return std::move(plan.report);
}

}  // namespace rectool
