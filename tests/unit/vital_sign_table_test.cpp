// The vital-sign table: clock texts, the column table, number fields, the whole table in pieces,
// and its failures.
#include "recording/vital_sign_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "tools/recording_files.hpp"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each title is as wide as the unit text of the same column in kAllUnits, for example 12
// characters for ABP in both, so the two heading lines stay aligned whichever columns are ticked.
// A change to one width needs the same change in the other.
constexpr const char* kAllTitles =
    " time   "
    "  Hr  "
    "     ABP    "
    "  CVP  "
    "   PAP   "
    "  PAOP  "
    "  CO  "
    "  RR  "
    "  TV  "
    "  PIP  "
    "  EEP  "
    "  O2Sat  "
    "  FiO2  "
    "  AgIn  "
    "  AgET  "
    "  CO2ET  "
    "  pH  "
    "  PCO2  "
    "  PO2  "
    "  GLUC  "
    "  TEMP  ";
constexpr const char* kAllUnits =
    "hr:mn:sc"
    "  bpm "
    "sys/dia/mean"
    "  mmHg "
    "sys/dia/m"
    "  mmHg  "
    " l/min"
    "  bpm "
    "  cc  "
    " mmHg  "
    " mmHg  "
    "   %     "
    "   %    "
    "   %    "
    "   %    "
    "  mmHg   "
    "      "
    "  mmHg  "
    "  mmHg "
    "  mg/dl "
    "  deg C ";

using recording::VitalSign;
using Signs = std::vector<VitalSign>;

// The set has one bit per sign, so the order in which signs are listed is lost and a duplicate has
// no effect. Columns come out in the table's own order.
recording::VitalSignSet SetOf(const Signs& signs) {
  recording::VitalSignSet set;
  for (VitalSign v : signs) set.set(static_cast<std::size_t>(v));
  return set;
}
const recording::VitalSignSet kAll = recording::VitalSignSet().set();

// Puts a default header in front, so that callers supply records only. The body is used after the
// file and its bytes have gone out of scope.
recording::RecorderBody BodyOf(const std::string& records) {
  const std::string bytes = samples::RecorderHeaderBytes({}) + records;
  platform::ByteFile file;
  file.OpenMemory(bytes);
  return recording::ReadRecorderBody(file);
}

std::string TableOf(const std::string& records, recording::VitalSignSet signs) {
  platform::StringSink sink;
  // EXPECT is used because gtest's ASSERT macros need a function returning void; after a failure
  // the text written so far is still returned.
  EXPECT_EQ(recording::WriteVitalSignTable(BodyOf(records), signs, sink),
            recording::TableResult::Written);
  return sink.Bytes();
}

// The table's lines without their line ends (each must have one).
std::vector<std::string> Lines(const std::string& table) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < table.size()) {
    const std::size_t end = table.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without its end";
    // Without this break, npos + 2 would wrap round to 1 and the search could go round for ever.
    if (end == std::string::npos) break;
    lines.push_back(table.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The data line the writer gives for one sample.
std::string DataLine(const samples::VitalSignSample& s, recording::VitalSignSet signs) {
  const std::vector<std::string> lines = Lines(TableOf(samples::SampleRecordBytes(s), signs));
  EXPECT_EQ(lines.size(), 3u);
  // One sample must give two headings and one data line. The size is tested again here because
  // EXPECT does not stop the function, and indexing a shorter vector would be undefined.
  return lines.size() == 3 ? lines[2] : "";
}
std::string TitleLine(recording::VitalSignSet signs) {
  // With no records the headings are still written. at() throws if a line is missing, where []
  // would read past the end.
  return Lines(TableOf("", signs)).at(0);
}
std::string UnitLine(recording::VitalSignSet signs) {
  return Lines(TableOf("", signs)).at(1);
}

// Baseline sample for the tests that change a few values at a time. Its time of 3725 seconds is 1
// hour, 2 minutes and 5 seconds, hence the \" 1:02:05 \" that starts its data lines.
samples::VitalSignSample Typical() {
  samples::VitalSignSample s;
  s.time = 3725;
  s.heartRate = 72;
  s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.cvp = 5;
  s.papSys = 25, s.papDia = 10, s.papMean = 15;
  s.paop = 12;
  s.cardiacOutput = 5.2f;
  s.respRate = 12, s.tidalVolume = 500, s.pip = 20, s.eep = 5, s.o2Sat = 98, s.fio2 = 50;
  s.agentIn = 1.2f, s.agentEt = 1.0f, s.co2Et = 35.6f;
  s.pH = 7.4f;
  s.paco2 = 40, s.pao2 = 200, s.glucose = 100;
  s.temperature = 37.0f;
  return s;
}

TEST(VitalSignTableTest, ClockTexts) {
  // Hours are padded with a space and minutes and seconds with a zero. The largest 16-bit time is
  // 18 * 3600 + 12 * 60 + 15 = 65535, so two digits are enough for the hours.
  struct Case {
    unsigned seconds;
    const char* text;
  } cases[] = {{0, " 0:00:00"},     {59, " 0:00:59"},    {600, " 0:10:00"},  {3725, " 1:02:05"},
               {35999, " 9:59:59"}, {36000, "10:00:00"}, {65535, "18:12:15"}};
  for (const Case& c : cases)
    EXPECT_EQ(recording::FormatClock(static_cast<std::uint16_t>(c.seconds)), c.text) << c.seconds;
  std::uint16_t h = 0, m = 0, s = 0;
  recording::SplitSeconds(65535, h, m, s);
  EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{18, 12, 15}));
}

TEST(VitalSignTableTest, WorkedExampleOfThreeColumns) {
  // Temperature is listed first on purpose: the columns must still come out as heart rate, ABP,
  // temperature.
  const recording::VitalSignSet signs =
      SetOf({VitalSign::Temperature, VitalSign::HeartRate, VitalSign::Abp});
  samples::VitalSignSample s;
  s.time = 3725, s.heartRate = 72, s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.temperature = 37.0f;
  // The clock field is 9 characters against 8 in the headings, so the data stand one place to the
  // right of their titles. The ABP triple is filled up to 12 characters, while the temperature is
  // followed by five spaces.
  EXPECT_EQ(TableOf(samples::SampleRecordBytes(s), signs),
            " time     Hr       ABP      TEMP  \r\n"
            "hr:mn:sc  bpm sys/dia/mean  deg C \r\n"
            " 1:02:05  72   120 80 93   37.0     \r\n");
}

// The time column does not depend on the set, so an empty set still gives both headings and a
// clock for each sample.
TEST(VitalSignTableTest, NoColumnTicked) {
  EXPECT_EQ(TableOf(samples::SampleRecordBytes(Typical()), {}),
            " time   \r\nhr:mn:sc\r\n 1:02:05 \r\n");
  // An empty body gives the two heading lines alone.
  EXPECT_EQ(TableOf("", SetOf({VitalSign::HeartRate})), " time     Hr  \r\nhr:mn:sc  bpm \r\n");
}

TEST(VitalSignTableTest, AllTwentyTicked) {
  EXPECT_EQ(TitleLine(kAll), kAllTitles);
  EXPECT_EQ(UnitLine(kAll), kAllUnits);
  EXPECT_EQ(TitleLine(kAll).size(), 161u);
  EXPECT_EQ(UnitLine(kAll).size(), 161u);
  samples::VitalSignSample s = Typical();
  const std::string line = DataLine(s, kAll);
  EXPECT_EQ(line,
            " 1:02:05 "
            " 72   "
            "120 80 93   "
            " 5     "
            "25 10 15 "
            " 12     "
            " 5.2  "
            "12    "
            "500    "
            "20     "
            " 5     "
            " 98      "
            "50      "
            "1.2      "
            "1.0      "
            "36       "
            "7.40  "
            " 40      "
            "200    "
            " 100    "
            "37.0     ");
  // The data line is 6 characters longer than the headings: the clock, TV, AgIn, AgET, PCO2 and
  // TEMP fields are each one wider than their titles.
  EXPECT_EQ(line.size(), 167u);
  // The temperature has no minimum width: 9.5 is one character shorter than 37.0 and the spaces
  // after it stay the same, so the line shrinks from 167 to 166.
  s.temperature = 9.5f;
  EXPECT_EQ(DataLine(s, kAll).size(), 166u);

  // The reserved bytes change nothing; the time is unsigned.
  s.reserved48 = 0xFF;
  s.reserved59 = 0xFFFFFFFF;
  const std::string reserved = DataLine(s, kAll);
  s.reserved48 = 0;
  s.reserved59 = 0;
  EXPECT_EQ(reserved, DataLine(s, kAll));
  s.time = 0xFFFF;
  EXPECT_EQ(DataLine(s, kAll).substr(0, 9), "18:12:15 ");
}

// One column ticked at a time (or two, to show the shift); the text after the clock.
TEST(VitalSignTableTest, NumberFields) {
  struct Case {
    const char* what;
    Signs signs;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes
    // only the values its case is about.
    void (*set)(samples::VitalSignSample&);
    // Most single numbers are padded on the left to a small width and followed by a fixed gap, so
    // a longer number pushes later fields to the right: 72 gives \" 72   \" and 1234 gives \"1234
    // \". The ABP and PAP triples are instead filled up to a total width, and lose their gap once
    // they reach it. The reals 4.25 and 0.125 are exact in binary, so they are true ties and must
    // give 4.3 and 0.13, where rounding to even would give 4.2 and 0.12.
    std::string fields;
  } cases[] = {
      {"four-digit heart rate moves the next field",
       {VitalSign::HeartRate, VitalSign::Abp},
       [](samples::VitalSignSample& s) { s.heartRate = 1234; },
       "1234   120 80 93   "},
      {"negative heart rate",
       {VitalSign::HeartRate},
       [](samples::VitalSignSample& s) { s.heartRate = -32768; },
       "-32768   "},
      {"ABP 95/60/72",
       {VitalSign::Abp},
       [](samples::VitalSignSample& s) { s.abpSys = 95, s.abpDia = 60, s.abpMean = 72; },
       " 95 60 72   "},
      {"ABP four-digit systolic fills the field",
       {VitalSign::Abp},
       [](samples::VitalSignSample& s) { s.abpSys = 1200, s.abpDia = 100, s.abpMean = 110; },
       "1200 100 110"},
      {"ABP longer than its field is not cut",
       {VitalSign::Abp, VitalSign::HeartRate},
       [](samples::VitalSignSample& s) { s.abpSys = -1200, s.abpDia = -100, s.abpMean = -110; },
       " 72   -1200 -100 -110"},
      {"PAP single digits",
       {VitalSign::Pap},
       [](samples::VitalSignSample& s) { s.papSys = 8, s.papDia = 2, s.papMean = 4; },
       " 8 2 4   "},
      {"CVP -3", {VitalSign::Cvp}, [](samples::VitalSignSample& s) { s.cvp = -3; }, "-3     "},
      {"CO 4.25 rounds half away from zero",
       {VitalSign::CardiacOutput},
       [](samples::VitalSignSample& s) { s.cardiacOutput = 4.25f; },
       " 4.3  "},
      {"CO -4.25",
       {VitalSign::CardiacOutput},
       [](samples::VitalSignSample& s) { s.cardiacOutput = -4.25f; },
       "-4.3  "},
      {"CO2 35.6 without a point",
       {VitalSign::Co2Et},
       [](samples::VitalSignSample& s) { s.co2Et = 35.6f; },
       "36       "},
      {"pH 7.4", {VitalSign::PH}, [](samples::VitalSignSample& s) { s.pH = 7.4f; }, "7.40  "},
      {"pH one eighth",
       {VitalSign::PH},
       [](samples::VitalSignSample& s) { s.pH = 0.125f; },
       "0.13  "},
      {"Ag In below one",
       {VitalSign::AgentIn},
       [](samples::VitalSignSample& s) { s.agentIn = 0.04f; },
       "0.0      "},
      {"glucose four digits",
       {VitalSign::Glucose},
       [](samples::VitalSignSample& s) { s.glucose = 1000; },
       "1000    "},
      {"temperature rounded up to ten",
       {VitalSign::Temperature},
       [](samples::VitalSignSample& s) { s.temperature = 9.96f; },
       "10.0     "},
      {"CO not a number",
       {VitalSign::CardiacOutput},
       [](samples::VitalSignSample& s) { s.cardiacOutput = kNan; },
       " Nan  "},
      {"CO infinite",
       {VitalSign::CardiacOutput, VitalSign::PH},
       [](samples::VitalSignSample& s) { s.cardiacOutput = kInf, s.pH = -kInf; },
       "+Inf  -Inf  "},
      {"a huge real in full",
       {VitalSign::CardiacOutput},
       [](samples::VitalSignSample& s) { s.cardiacOutput = 1e36f; },
       "999999961690316245365415600208216064.0  "},
  };
  for (const Case& c : cases) {
    samples::VitalSignSample s = Typical();
    c.set(s);
    // No case changes the time, so the clock is the same throughout and only the fields after it
    // can differ.
    EXPECT_EQ(DataLine(s, SetOf(c.signs)), " 1:02:05 " + c.fields) << c.what;
  }
}

TEST(VitalSignTableTest, LinesAreCutAfter255Characters) {
  samples::VitalSignSample s = Typical();
  // As whole digits -3.4e38 takes 40 characters with its sign, so six such values overrun the
  // limit by themselves. The clock and the five columns before CO take 51 characters, which is why
  // 9 characters of the first huge number show in the 60 compared below.
  s.cardiacOutput = s.agentIn = s.agentEt = s.co2Et = s.pH = s.temperature = -3.4e38f;
  const std::string line = DataLine(s, kAll);
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(0, 60), " 1:02:05  72   120 80 93    5     25 10 15  12     -33999999");
}

// The table is written in pieces, and a column's fields seen before are copied rather than
// written again; neither may change a line, nor may the lack of room for the memo of fields.
// Values repeat in long and short cycles, more of them than a column keeps, with fields too long
// to keep and lines long enough to be cut.
TEST(VitalSignTableTest, LongTableMatchesItsLinesOneByOne) {
  // Covers both zeros, a negative that rounds to zero, values near a rounding step, huge values
  // and the non-finite ones. With 14 entries, agentIn repeats every 14 samples, while co2Et holds
  // each entry for three samples and repeats every 42.
  const float reals[] = {0.0f, -0.0f, -0.004f, 0.05f, 0.15f,  1e30f,  -3e38f,
                         kNan, kInf,  -kInf,   7.45f, 99.95f, 36.55f, 1e-30f};
  std::string records;
  // The expected text is joined from tables of one sample each. In those no field has an earlier
  // sample to be copied from, so they serve as the reference for the long table.
  std::string expected = TitleLine(kAll) + "\r\n" + UnitLine(kAll) + "\r\n";
  for (int i = 0; i < 3000; ++i) {
    samples::VitalSignSample s = Typical();
    // The cast wraps modulo 65536: sample 149 has time 65513 and sample 150 has 14.
    s.time = static_cast<std::uint16_t>(i * 37 + 60000);  // runs past the last hour
    // Every seventh sample gets a heart rate of its own, from -16000 to 16956, among values that
    // come from a range of only 60. Repeated and new fields are thus mixed in one column.
    s.heartRate = static_cast<std::int16_t>(i % 7 == 0 ? i * 11 - 16000 : 60 + i % 60);
    s.cvp = static_cast<std::int16_t>(i % 5 - 2);
    s.abpSys = static_cast<std::int16_t>(i % 900 - 450);
    s.papMean = static_cast<std::int16_t>(i % 3 == 0 ? -32768 : 32767);
    s.cardiacOutput = static_cast<float>(i) / 7.0f;  // never the same twice
    s.agentIn = reals[i % std::size(reals)];
    s.co2Et = reals[(i / 3) % std::size(reals)];
    // The huge values come seldom, at every 400th sample here and in the first ten of each
    // thousand for the temperature, so ordinary lines follow overlong ones.
    s.pH = i % 400 == 0 ? 1e30f : 7.3f + static_cast<float>(i % 20) / 100.0f;
    s.temperature = i % 1000 < 10 ? -3e38f : 36.0f + static_cast<float>(i % 25) / 10.0f;
    records += samples::SampleRecordBytes(s);
    // Events add no line to the table, so nothing is added to the expected text.
    if (i % 5 == 0) records += samples::EventRecordBytes(2, 0, "between");
    expected += DataLine(s, kAll) + "\r\n";
  }
  const std::string table = TableOf(records, kAll);
  ASSERT_GT(table.size(), 300000u);
  EXPECT_EQ(table, expected);

  // Without room for the memo the same bytes.
  const recording::RecorderBody body = BodyOf(records);
  // Set only after the body has been read, so that the shortage meets the table writer alone. It
  // is lifted again with 0 straight after the call, because the setting outlasts it.
  platform::FailAllocationsFrom(1);
  platform::StringSink sink;
  EXPECT_EQ(recording::WriteVitalSignTable(body, kAll, sink), recording::TableResult::Written);
  platform::FailAllocationsFrom(0);
  EXPECT_EQ(sink.Bytes(), expected);
}

// A sink that takes a number of pieces and fails on the next.
class FailingSink final : public platform::ByteSink {
 public:
  // Counts the pieces still to be accepted: with 1, the first Write is kept and the second fails.
  explicit FailingSink(int accepted) : left_(accepted) {}
  // The call is counted before anything else, so refused pieces show in calls too. The piece that
  // causes the failure is not stored, and once failed the sink stays failed.
  void Write(std::string_view bytes) override {
    ++calls;
    if (left_ == 0) failed_ = true;
    if (failed_) return;
    --left_;
    text.append(bytes);
  }
  bool Failed() const override { return failed_; }
  std::string text;
  int calls = 0;

 private:
  int left_;
  bool failed_ = false;
};

TEST(VitalSignTableTest, AFailingSinkEndsTheTable) {
  std::string records;
  // The table must be long enough to need at least two pieces, or the sink would never fail. 4000
  // lines of 167 characters and a line end come to about 676,000 bytes.
  for (int i = 0; i < 4000; ++i) records += samples::SampleRecordBytes(Typical());
  const recording::RecorderBody body = BodyOf(records);
  FailingSink sink(1);
  EXPECT_EQ(recording::WriteVitalSignTable(body, kAll, sink), recording::TableResult::WriteFailed);
  EXPECT_EQ(sink.calls, 2);  // nothing more is put together once the sink has failed
  const std::string whole = TableOf(records, kAll);
  EXPECT_GT(sink.text.size(), 0u);
  EXPECT_LT(sink.text.size(), whole.size());
  // What the sink took must be an exact beginning of the full table, with nothing skipped or
  // reordered before the failure.
  EXPECT_EQ(whole.substr(0, sink.text.size()), sink.text);
}

// Reading and writing keep no state of their own: recordings done on several threads at once
// give the tables they give one by one.
TEST(VitalSignTableTest, SeveralRecordingsOnSeveralThreadsAtOnce) {
  constexpr int kRecordings = 8;
  std::vector<std::string> files, expected;
  for (int r = 0; r < kRecordings; ++r) {
    std::string records;
    for (int i = 0; i < 3000; ++i) {
      samples::VitalSignSample s = Typical();
      s.time = static_cast<std::uint16_t>(i);
      // The values depend on r, so that a field leaking from one recording into another would show
      // as a difference.
      s.heartRate = static_cast<std::int16_t>(r * 100 + i % 97);
      s.cardiacOutput = static_cast<float>(i * r) / 9.0f;
      records += samples::SampleRecordBytes(s) + samples::EventRecordBytes(2, 0, "event");
    }
    files.push_back(samples::RecorderHeaderBytes({}) + records);
    // The expected tables are made one by one here, before any thread starts.
    expected.push_back(TableOf(records, kAll));
  }
  // Both vectors have their full size before the threads start. Each thread writes only the
  // elements at its own index, so no lock is needed and nothing is reallocated.
  std::vector<std::string> tables(kRecordings);
  std::vector<std::size_t> events(kRecordings);
  std::vector<std::thread> threads;
  threads.reserve(kRecordings);
  for (int r = 0; r < kRecordings; ++r)
    threads.emplace_back([&, r] {
      platform::ByteFile file;
      file.OpenMemory(files[r]);
      const recording::RecorderBody body = recording::ReadRecorderBody(file);
      events[r] = body.EventCount();
      platform::StringSink sink;
      recording::WriteVitalSignTable(body, kAll, sink);
      tables[r] = sink.Bytes();
    });
  // All threads are joined before any result is read, and the comparisons are left to the main
  // thread.
  for (std::thread& t : threads) t.join();
  for (int r = 0; r < kRecordings; ++r) {
    EXPECT_EQ(tables[r], expected[r]) << r;
    EXPECT_EQ(events[r], 3000u) << r;
  }
}

}  // namespace
