// EDF+ and BDF+ files read back with EDFlib's own reader: labels, units, rates, every sample
// within half a step, the values without a number at the digital minimum, the annotations, the
// header's limits exact.
#include "rectool/edf.hpp"

#include <edflib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rectool::EdfInput;
using rectool::EdfKind;
using rectool::EdfReport;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The signals a recording gives, and the awkward ones it may: gaps, infinities, a constant, a
// value no header can span, nothing at all, labels and units longer than EDF's fields, a label
// that would pass for the annotations'.
EdfInput Fixture(EdfKind kind) {
  EdfInput in;
  in.kind = kind;
  in.step = 5;
  in.patient = "RCASE 11";
  in.start = rectool::EdfDateTime{1996, 3, 14, 9, 26, 53};
  std::vector<double> hr, co;
  for (int i = 0; i < 40; ++i) {
    hr.push_back(60 + i * 2.5);
    co.push_back(4.0 + 0.01 * i * i);
  }
  hr[3] = kNan, hr[10] = kInf, hr[11] = -kInf;
  in.signals = {
      {"hr", "bpm", hr},
      {"temp", "deg C", std::vector<double>(40, 36.6)},
      {"co", "l/min", co},
      {"nitrous_oxide_plasma", "%", std::vector<double>(40, 0.125)},
      {"nitrous_oxide_plasmb", "\xC2\xB5g/ml plasma", std::vector<double>(40, -0.5)},
      {"huge", "", std::vector<double>(40, 12.0)},
      {"empty", "mmHg", std::vector<double>(40, kNan)},
      {"EDF Annotations", " ml ", std::vector<double>(40, 1)},
  };
  in.signals[5].values[0] = 1e12;
  in.signals[5].values[1] = -1e12;
  in.annotations = {
      {0, "Start"},
      {12.5, "Propofol 100 mg \xE2\x80\x94 bolus"},
      {12.5, "Second at the same time"},
      {199.0001,
       "\xC3\x9Cn\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9 text that is longer than forty bytes"},
      {7, "tab\there and a bad byte \xFF"},
  };
  return in;
}

// The fixture's annotations as they read back: in onset order (100 ns), the two at one time as
// given, texts made UTF-8 without control characters and cut at a character's end.
std::vector<std::pair<long long, std::string>> FixtureAnnotations() {
  return {
      {0, "Start"},
      {70000000, "tab here and a bad byte \xEF\xBF\xBD"},
      {125000000, "Propofol 100 mg \xE2\x80\x94 bolus"},
      {125000000, "Second at the same time"},
      {1990001000,
       "\xC3\x9Cn\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9 text that is longer than for"},
  };
}

// A file of bytes opened with EDFlib's reader.
class ReadBack {
 public:
  explicit ReadBack(const std::string& bytes) : fd_(memfd_create("edf-test", MFD_CLOEXEC)) {
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    opened_ = edfopen_file_readonly(path.c_str(), &hdr_, EDFLIB_READ_ALL_ANNOTATIONS) == 0;
  }
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;
  ~ReadBack() {
    if (opened_) edfclose_file(hdr_.handle);
    close(fd_);
  }
  bool Opened() const { return opened_; }
  const edf_hdr_struct& Header() const { return hdr_; }
  std::vector<double> Physical(int s) {
    std::vector<double> v(static_cast<std::size_t>(hdr_.signalparam[s].smp_in_file));
    edfrewind(hdr_.handle, s);
    EXPECT_EQ(edfread_physical_samples(hdr_.handle, s, static_cast<int>(v.size()), v.data()),
              static_cast<int>(v.size()));
    return v;
  }
  std::vector<int> Digital(int s) {
    std::vector<int> v(static_cast<std::size_t>(hdr_.signalparam[s].smp_in_file));
    edfrewind(hdr_.handle, s);
    EXPECT_EQ(edfread_digital_samples(hdr_.handle, s, static_cast<int>(v.size()), v.data()),
              static_cast<int>(v.size()));
    return v;
  }
  std::vector<edf_annotation_struct> Annotations() const {
    std::vector<edf_annotation_struct> out(static_cast<std::size_t>(hdr_.annotations_in_file));
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(edf_get_annotation(hdr_.handle, static_cast<int>(i), &out[i]), 0);
    return out;
  }

 private:
  int fd_;
  edf_hdr_struct hdr_{};
  bool opened_ = false;
};

std::string Written(const EdfInput& in, EdfReport* report = nullptr) {
  platform::StringSink sink;
  const EdfReport r = rectool::WriteEdf(in, sink);
  if (report) *report = r;
  return sink.Bytes();
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The header's limits, as a reader that parses numbers exactly takes them from the text: the ones
// chosen, each in its 8 characters.
void CheckLimits(const std::string& bytes, const EdfReport& report) {
  const std::size_t total = std::stoul(bytes.substr(252, 4));
  for (std::size_t s = 0; s < report.signals.size(); ++s) {
    for (const auto& [offset, want] : {std::pair{104u, report.signals[s].range.min},
                                       std::pair{112u, report.signals[s].range.max}}) {
      const std::string text = Trimmed(bytes.substr(256 + total * offset + s * 8, 8));
      double v = kNan;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
      EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
      EXPECT_EQ(v, want) << report.signals[s].label << ": " << text;
    }
  }
}

// The physical value a sample should read back as: itself, or the range's edge for one beyond
// it, or the minimum for no value.
double Expected(double v, const rectool::EdfRange& range) {
  if (!std::isfinite(v)) return range.min;
  return std::clamp(v, range.min + range.resolution, range.max);
}

// Checks every sample of every signal against its input; the worst error in steps.
double CheckSamples(ReadBack& file, const EdfInput& in, const EdfReport& report) {
  const rectool::EdfDigitalRange digital = rectool::DigitalRange(in.kind);
  double worst = 0;
  for (std::size_t s = 0; s < in.signals.size(); ++s) {
    const int k = static_cast<int>(s);
    const rectool::EdfRange& range = report.signals[s].range;
    const std::vector<double> got = file.Physical(k);
    const std::vector<int> codes = file.Digital(k);
    const std::vector<double>& want = in.signals[s].values;
    EXPECT_EQ(got.size(), want.size());
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
      SCOPED_TRACE(report.signals[s].label + " sample " + std::to_string(i));
      if (!std::isfinite(want[i])) {
        EXPECT_EQ(codes[i], digital.min);
        continue;
      }
      EXPECT_GT(codes[i], digital.min);
      const double expected = Expected(want[i], range);
      clipped += expected != want[i];
      const double error = std::fabs(got[i] - expected) / range.resolution;
      EXPECT_LE(error, 0.5 + 1e-6) << got[i] << " for " << want[i];
      worst = std::max(worst, error);
    }
    EXPECT_EQ(report.signals[s].clipped, clipped);
  }
  return worst;
}

TEST(Edf, ReadsBackThroughEdflib) {
  for (EdfKind kind : {EdfKind::Edf, EdfKind::Bdf}) {
    SCOPED_TRACE(kind == EdfKind::Edf ? "EDF" : "BDF");
    const EdfInput in = Fixture(kind);
    EdfReport report;
    const std::string bytes = Written(in, &report);
    ReadBack file(bytes);
    ASSERT_TRUE(file.Opened()) << file.Header().filetype;
    const edf_hdr_struct& h = file.Header();
    EXPECT_EQ(h.filetype, kind == EdfKind::Edf ? EDFLIB_FILETYPE_EDFPLUS : EDFLIB_FILETYPE_BDFPLUS);
    ASSERT_EQ(h.edfsignals, 8);
    EXPECT_EQ(h.datarecord_duration, 5 * EDFLIB_TIME_DIMENSION);
    EXPECT_EQ(h.datarecords_in_file, 40);
    const std::vector<std::pair<std::string, std::string>> names = {
        {"hr", "bpm"},
        {"temp", "deg C"},
        {"co", "l/min"},
        {"nitrous_oxide_pl", "%"},
        {"nitrous_oxide_~2", "_g/ml pl"},
        {"huge", ""},
        {"empty", "mmHg"},
        {"EDF Annotation~2", "ml"}};
    for (int s = 0; s < h.edfsignals; ++s) {
      const edf_param_struct& p = h.signalparam[s];
      const rectool::EdfSignalReport& r = report.signals[static_cast<std::size_t>(s)];
      EXPECT_EQ(Trimmed(p.label), names[static_cast<std::size_t>(s)].first);
      EXPECT_EQ(Trimmed(p.physdimension), names[static_cast<std::size_t>(s)].second);
      EXPECT_EQ(r.label, Trimmed(p.label));
      EXPECT_EQ(r.unit, Trimmed(p.physdimension));
      EXPECT_EQ(p.smp_in_datarecord, 1);
    }
    CheckLimits(bytes, report);
    EXPECT_EQ(report.signals[0].missing, 3u);
    EXPECT_EQ(report.signals[6].missing, 40u);
    EXPECT_EQ(report.signals[5].clipped, 2u);
    EXPECT_LE(CheckSamples(file, in, report), 0.5 + 1e-6);

    EXPECT_EQ(h.startdate_year, 1996);
    EXPECT_EQ(h.startdate_month, 3);
    EXPECT_EQ(h.startdate_day, 14);
    EXPECT_EQ(h.starttime_hour, 9);
    EXPECT_EQ(h.starttime_minute, 26);
    EXPECT_EQ(h.starttime_second, 53);
    EXPECT_STREQ(h.patientcode, "RCASE 11");  // "RCASE_11" in the file

    const std::vector<std::pair<long long, std::string>> notes = FixtureAnnotations();
    const std::vector<edf_annotation_struct> got = file.Annotations();
    ASSERT_EQ(got.size(), notes.size());
    EXPECT_EQ(report.annotations, notes.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].onset, notes[i].first) << i;
      EXPECT_EQ(got[i].annotation, notes[i].second) << i;
    }
    // The clipped signal and the cut text are said; the labels and a good date are not.
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_NE(report.notes[0].find("huge: 2 values"), std::string::npos) << report.notes[0];
    EXPECT_NE(report.notes[1].find("1 event text was cut"), std::string::npos);
  }
}

// Ranges of every size and place, many to a file: the header's text holds each limit exactly
// as EDFlib prints it, and every value reads back within half a step.
TEST(Edf, EveryRangeReadsBackWithinHalfAStep) {
  std::mt19937_64 random(25);
  for (EdfKind kind : {EdfKind::Edf, EdfKind::Bdf}) {
    EdfInput in;
    in.kind = kind;
    in.step = 1;
    for (int s = 0; s < 300; ++s) {
      const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-7, 8)(random));
      const double centre =
          std::uniform_real_distribution<double>(-1, 1)(random) * scale * (s % 3 == 0 ? 1000 : 1);
      const double spread = scale * std::pow(10.0, -std::uniform_int_distribution(0, 9)(random));
      std::vector<double> v(20);
      for (double& x : v)
        x = centre + std::uniform_real_distribution<double>(-1, 1)(random) * spread;
      if (s % 7 == 0) v.assign(20, centre);
      in.signals.push_back({"s" + std::to_string(s), "", v});
    }
    EdfReport report;
    const std::string bytes = Written(in, &report);
    ReadBack file(bytes);
    ASSERT_TRUE(file.Opened());
    CheckLimits(bytes, report);
    CheckSamples(file, in, report);
  }
}

// The range is as tight as the header's 8 characters allow, and the values at its ends need
// no clipping.
TEST(Edf, RangeIsTight) {
  struct Case {
    double lowest, highest;
  };
  for (EdfKind kind : {EdfKind::Edf, EdfKind::Bdf}) {
    const double steps = kind == EdfKind::Edf ? 65535 : 16777215;
    for (const Case& c : std::vector<Case>{{0, 100},
                                           {-40, 250.7},
                                           {36.6, 36.6},
                                           {0, 0},
                                           {-0.001, 0.002},
                                           {1234567, 7654321},
                                           {-9990000, 99990000}}) {
      SCOPED_TRACE(std::to_string(c.lowest) + " to " + std::to_string(c.highest));
      const rectool::EdfRange r = rectool::ChooseRange(c.lowest, c.highest, kind);
      EXPECT_LT(r.min, r.max);
      EXPECT_LE(r.max, 99999999);
      EXPECT_GE(r.min, -9999999);
      EXPECT_GE(c.lowest, r.min + r.resolution * (1 - 1e-9));
      EXPECT_LE(c.highest, r.max);
      EXPECT_DOUBLE_EQ(r.resolution, (r.max - r.min) / steps);
      if (c.highest > c.lowest) {
        EXPECT_LE(r.resolution, (c.highest - c.lowest) / (steps - 1) * 1.01);
      }
    }
  }
}

TEST(Edf, DateEdfCannotHoldIsSaidAndTheDefaultTaken) {
  for (const auto& date : std::vector<std::optional<rectool::EdfDateTime>>{
           rectool::EdfDateTime{1984, 12, 31, 23, 59, 59},
           rectool::EdfDateTime{2085, 1, 1, 0, 0, 0}, rectool::EdfDateTime{1999, 2, 29, 0, 0, 0},
           std::nullopt}) {
    EdfInput in;
    in.signals = {{"hr", "bpm", {70, 71}}};
    in.start = date;
    EdfReport report;
    ReadBack file(Written(in, &report));
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(file.Header().startdate_year, 1985);
    EXPECT_EQ(file.Header().startdate_month, 1);
    EXPECT_EQ(file.Header().startdate_day, 1);
    EXPECT_EQ(file.Header().starttime_hour, 0);
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("cannot be held in EDF"), std::string::npos);
  }
}

// More events than data records still all fit; one before the start is left out and said.
TEST(Edf, EveryEventFitsHoweverFewTheRecords) {
  EdfInput in;
  in.step = 60;
  in.signals = {{"hr", "bpm", {70, 71, 72}}};
  for (int i = 0; i < 100; ++i) in.annotations.push_back({i * 1.5, "event " + std::to_string(i)});
  in.annotations.push_back({-1, "before"});
  in.annotations.push_back({kNan, "never"});
  EdfReport report;
  ReadBack file(Written(in, &report));
  ASSERT_TRUE(file.Opened());
  const std::vector<edf_annotation_struct> got = file.Annotations();
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(report.annotations, 100u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].onset, static_cast<long long>(i) * 15000000);
    EXPECT_EQ(got[i].annotation, "event " + std::to_string(i));
  }
  EXPECT_EQ(file.Header().signalparam[0].smp_in_file, 3);
  ASSERT_FALSE(report.notes.empty());
  EXPECT_NE(report.notes[0].find("2 events lie before"), std::string::npos);
}

// With as many signals as EDF holds, one annotation signal is left: events beyond one a data
// record are left out, the latest first, and said.
TEST(Edf, EventsBeyondTheRoomLeftAreSaid) {
  EdfInput in;
  in.signals.assign(639, {"hr", "bpm", {70, 71}});
  in.annotations = {{1, "b"}, {0, "a"}, {1.5, "c"}};
  EdfReport report;
  ReadBack file(Written(in, &report));
  ASSERT_TRUE(file.Opened());
  EXPECT_EQ(file.Header().edfsignals, 639);
  EXPECT_EQ(report.signals[638].label, "hr~639");
  const std::vector<edf_annotation_struct> got = file.Annotations();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(got[0].annotation, "a");
  EXPECT_STREQ(got[1].annotation, "b");
  EXPECT_EQ(report.annotations, 2u);
  ASSERT_EQ(report.notes.size(), 2u);  // and the unknown date
  EXPECT_NE(report.notes[0].find("1 event does not fit"), std::string::npos) << report.notes[0];
}

TEST(Edf, InputNoFileCanBeMadeOfIsRefused) {
  const auto with = [](auto change) {
    EdfInput in;
    in.signals = {{"hr", "bpm", {70, 71}}, {"spo2", "%", {98, 97}}};
    change(in);
    return in;
  };
  for (const EdfInput& in : {
           with([](EdfInput& in) { in.signals.clear(); }),
           with([](EdfInput& in) { in.signals[1].values.pop_back(); }),
           with([](EdfInput& in) { in.signals[0].values.clear(), in.signals[1].values.clear(); }),
           with([](EdfInput& in) { in.step = 61; }),
           with([](EdfInput& in) { in.step = 0; }),
           with([](EdfInput& in) { in.step = kNan; }),
           with([](EdfInput& in) { in.step = 1.000001; }),
           with([](EdfInput& in) { in.signals.resize(640, in.signals[0]); }),
       }) {
    platform::StringSink sink;
    EXPECT_THROW(rectool::WriteEdf(in, sink), std::invalid_argument);
    EXPECT_THROW(rectool::PlanEdf(in), std::invalid_argument);
    EXPECT_TRUE(sink.Bytes().empty());
  }
}

// Files made at once on several threads are each whole and the same as one made alone (EDFlib's
// table of open files is shared: without a lock around it, this fails within a few hundred).
TEST(Edf, ThreadsWriteAtOnce) {
  const EdfInput in = Fixture(EdfKind::Bdf);
  const std::string alone = Written(in);
  std::vector<std::string> made(8, alone);
  std::vector<std::thread> threads;
  for (std::string& m : made)
    threads.emplace_back([&in, &alone, &m] {
      try {
        for (int i = 0; i < 200 && m == alone; ++i) m = Written(in);
      } catch (const std::exception& e) {
        m = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& m : made) EXPECT_EQ(m, alone);
}

// For the test with another reader: with EDF_FIXTURE_DIR set, writes the fixture as EDF and BDF
// and what each sample should read back as.
TEST(Edf, WriteFixtureForOtherReaders) {
  const char* dir = std::getenv("EDF_FIXTURE_DIR");
  if (dir == nullptr) GTEST_SKIP() << "EDF_FIXTURE_DIR is not set";
  for (EdfKind kind : {EdfKind::Edf, EdfKind::Bdf}) {
    const EdfInput in = Fixture(kind);
    EdfReport report;
    const std::string bytes = Written(in, &report);
    const std::string stem =
        std::string(dir) + (kind == EdfKind::Edf ? "/fixture.edf" : "/fixture.bdf");
    std::ofstream(stem, std::ios::binary) << bytes;
    nlohmann::json expected;
    expected["step"] = in.step;
    for (std::size_t s = 0; s < in.signals.size(); ++s) {
      const rectool::EdfSignalReport& r = report.signals[s];
      nlohmann::json values = nlohmann::json::array();
      for (double v : in.signals[s].values) values.push_back(Expected(v, r.range));
      expected["signals"].push_back({{"label", r.label},
                                     {"unit", r.unit},
                                     {"resolution", r.range.resolution},
                                     {"values", values}});
    }
    for (const auto& [onset, text] : FixtureAnnotations())
      expected["annotations"].push_back(
          {{"onset", static_cast<double>(onset) / EDFLIB_TIME_DIMENSION}, {"text", text}});
    std::ofstream(stem + ".json") << expected.dump(1);
  }
}

}  // namespace
