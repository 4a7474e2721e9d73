// The vital-sign table: clock texts, the column table, number fields and the file itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"
#include "vsexport/vital_sign_table.hpp"

namespace {

using vsexport::CellAt;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The pieces follow the table's order, which is not the panel's: CVP is written before PAP, though
// their cells are {1, 4} and {1, 3}. The first piece belongs to the clock, which has no cell.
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
// Piece for piece as wide as kAllTitles, so that the two heading lines align: ABP takes 12
// characters in both, PAP 9. Changing the width of one piece means changing its partner too.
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

// Every cell that holds a vital sign, in the panel's places.
const std::vector<std::pair<int, int>> kAllCells = {
    {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10},
    {1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}};

// Goes through the recorder's byte layout, so DataLine decodes its fields as it would from a
// recording. std::copy does not check the destination, so the byte string must fit in
// sample.bytes.
vsexport::VitalSignSample FromFields(const samples::VitalSignSample& s) {
  const std::string bytes = samples::VitalSignSampleBytes(s);
  vsexport::VitalSignSample sample;
  std::copy(bytes.begin(), bytes.end(), sample.bytes.begin());
  return sample;
}

// The expected texts in many tests are written out from these values, so a change here breaks
// them. The time 3725 is 3600 + 2 * 60 + 5, hence 1:02:05.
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

// Clears earlier ticks first, so exactly the given cells end up selected. Their order in the list
// has no effect on the table: {1, 2} before {1, 1} still puts the heart rate ahead of ABP.
void Tick(const std::vector<std::pair<int, int>>& cells) {
  vsexport::ResetVitalSignSelection();
  for (auto [column, row] : cells) CellAt(column, row).selected = true;
}

// The ticks and the timeline live outside the fixture and would carry over from one test to the
// next. Both are cleared afterwards, and the ticks also beforehand, in case something else left
// some set.
class VitalSignTableTest : public ::testing::Test {
 protected:
  void SetUp() override { vsexport::ResetVitalSignSelection(); }
  void TearDown() override {
    vsexport::ReleaseTimeline();
    vsexport::ResetVitalSignSelection();
  }
};

// Hours are filled with a blank and minutes and seconds with zeros; 35999 and 36000 sit on either
// side of the second hour digit. The largest 16-bit time, 65535, is 18 * 3600 + 12 * 60 + 15.
TEST_F(VitalSignTableTest, ClockTexts) {
  struct Case {
    unsigned seconds;
    const char* text;
  } cases[] = {{0, " 0:00:00"},     {59, " 0:00:59"},    {600, " 0:10:00"},  {3725, " 1:02:05"},
               {35999, " 9:59:59"}, {36000, "10:00:00"}, {65535, "18:12:15"}};
  for (const Case& c : cases)
    EXPECT_EQ(vsexport::FormatClock(static_cast<std::uint16_t>(c.seconds)), c.text) << c.seconds;
  std::uint16_t h = 0, m = 0, s = 0;
  vsexport::SplitSeconds(65535, h, m, s);
  EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{18, 12, 15}));
}

TEST_F(VitalSignTableTest, PadRightOnlyLengthens) {
  std::string text = "ab";
  // The number is the total length wanted, not the count of blanks to add: "ab" gains three here
  // and the same call again gains none.
  vsexport::PadRight(text, 5);
  EXPECT_EQ(text, "ab   ");
  vsexport::PadRight(text, 5);
  EXPECT_EQ(text, "ab   ");
  // A width below the present length of 5 must not cut the text.
  vsexport::PadRight(text, 3);
  EXPECT_EQ(text, "ab   ");
}

TEST_F(VitalSignTableTest, WorkedExampleOfThreeColumns) {
  Tick({{1, 1}, {1, 2}, {3, 5}});
  EXPECT_EQ(vsexport::TitleLine(), " time     Hr       ABP      TEMP  ");
  EXPECT_EQ(vsexport::UnitLine(), "hr:mn:sc  bpm sys/dia/mean  deg C ");
  samples::VitalSignSample s;
  s.time = 3725, s.heartRate = 72, s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.temperature = 37.0f;
  // The clock field of a data line is 9 characters against 8 in the headings, so the fields after
  // it start one place to the right of their titles.
  EXPECT_EQ(vsexport::DataLine(FromFields(s)), " 1:02:05  72   120 80 93   37.0     ");
}

// The clock column does not depend on the ticks, so a table without any still has both headings
// and a time on each line.
TEST_F(VitalSignTableTest, NoColumnTicked) {
  EXPECT_EQ(vsexport::TitleLine(), " time   ");
  EXPECT_EQ(vsexport::UnitLine(), "hr:mn:sc");
  EXPECT_EQ(vsexport::DataLine(FromFields(Typical())), " 1:02:05 ");
}

TEST_F(VitalSignTableTest, AllTwentyTicked) {
  Tick(kAllCells);
  EXPECT_EQ(vsexport::TitleLine(), kAllTitles);
  EXPECT_EQ(vsexport::UnitLine(), kAllUnits);
  EXPECT_EQ(vsexport::TitleLine().size(), 161u);
  EXPECT_EQ(vsexport::UnitLine().size(), 161u);
  samples::VitalSignSample s = Typical();
  const std::string line = vsexport::DataLine(FromFields(s));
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
  // Six more than the headings: the clock, TV, AgIn, AgET, PCO2 and TEMP fields are each one
  // character wider than their titles.
  EXPECT_EQ(line.size(), 167u);
  // The temperature is followed by a fixed five blanks and is not filled to a width, so "9.5"
  // makes the line one character shorter than "37.0" did.
  s.temperature = 9.5f;
  EXPECT_EQ(vsexport::DataLine(FromFields(s)).size(), 166u);

  // The reserved bytes change nothing; the time is unsigned.
  s.reserved48 = 0xFF;
  s.reserved59 = 0xFFFFFFFF;
  const std::string reserved = vsexport::DataLine(FromFields(s));
  s.reserved48 = 0;
  s.reserved59 = 0;
  EXPECT_EQ(reserved, vsexport::DataLine(FromFields(s)));
  s.time = 0xFFFF;
  EXPECT_EQ(vsexport::DataLine(FromFields(s)).substr(0, 9), "18:12:15 ");
}

// One column ticked at a time (or two, to show the shift); the text after the clock.
TEST_F(VitalSignTableTest, NumberFields) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> cells;
    // Changes a Typical() sample, so fields it leaves alone keep those values. A plain function
    // pointer takes only lambdas without captures, which is why the special values are constants
    // at namespace scope.
    void (*set)(samples::VitalSignSample&);
    // The exact text after the 9-character clock field, trailing blanks included. The values 4.25
    // and 0.125 are exact in binary, so they are true ties: 4.3 and 0.13 show rounding away from
    // zero, where rounding to even would give 4.2 and 0.12.
    std::string fields;
  } cases[] = {
      {"four-digit heart rate moves the next field",
       {{1, 1}, {1, 2}},
       [](samples::VitalSignSample& s) { s.heartRate = 1234; },
       "1234   120 80 93   "},
      {"negative heart rate",
       {{1, 1}},
       [](samples::VitalSignSample& s) { s.heartRate = -32768; },
       "-32768   "},
      {"ABP 95/60/72",
       {{1, 2}},
       [](samples::VitalSignSample& s) { s.abpSys = 95, s.abpDia = 60, s.abpMean = 72; },
       " 95 60 72   "},
      {"ABP four-digit systolic fills the field",
       {{1, 2}},
       [](samples::VitalSignSample& s) { s.abpSys = 1200, s.abpDia = 100, s.abpMean = 110; },
       "1200 100 110"},
      {"ABP longer than its field is not cut",
       {{1, 2}, {1, 1}},
       [](samples::VitalSignSample& s) { s.abpSys = -1200, s.abpDia = -100, s.abpMean = -110; },
       " 72   -1200 -100 -110"},
      {"PAP single digits",
       {{1, 3}},
       [](samples::VitalSignSample& s) { s.papSys = 8, s.papDia = 2, s.papMean = 4; },
       " 8 2 4   "},
      {"CVP -3", {{1, 4}}, [](samples::VitalSignSample& s) { s.cvp = -3; }, "-3     "},
      {"CO 4.25 rounds half away from zero",
       {{1, 6}},
       [](samples::VitalSignSample& s) { s.cardiacOutput = 4.25f; },
       " 4.3  "},
      {"CO -4.25",
       {{1, 6}},
       [](samples::VitalSignSample& s) { s.cardiacOutput = -4.25f; },
       "-4.3  "},
      {"CO2 35.6 without a point",
       {{1, 15}},
       [](samples::VitalSignSample& s) { s.co2Et = 35.6f; },
       "36       "},
      {"pH 7.4", {{3, 1}}, [](samples::VitalSignSample& s) { s.pH = 7.4f; }, "7.40  "},
      {"pH one eighth", {{3, 1}}, [](samples::VitalSignSample& s) { s.pH = 0.125f; }, "0.13  "},
      {"Ag In below one",
       {{1, 13}},
       [](samples::VitalSignSample& s) { s.agentIn = 0.04f; },
       "0.0      "},
      {"glucose four digits",
       {{3, 4}},
       [](samples::VitalSignSample& s) { s.glucose = 1000; },
       "1000    "},
      {"temperature rounded up to ten",
       {{3, 5}},
       [](samples::VitalSignSample& s) { s.temperature = 9.96f; },
       "10.0     "},
      {"CO not a number",
       {{1, 6}},
       [](samples::VitalSignSample& s) { s.cardiacOutput = kNan; },
       " Nan  "},
      {"CO infinite",
       {{1, 6}, {3, 1}},
       [](samples::VitalSignSample& s) { s.cardiacOutput = kInf, s.pH = -kInf; },
       "+Inf  -Inf  "},
      {"a huge real in full",
       {{1, 6}},
       [](samples::VitalSignSample& s) { s.cardiacOutput = 1e36f; },
       "999999961690316245365415600208216064.0  "},
  };
  for (const Case& c : cases) {
    Tick(c.cells);
    samples::VitalSignSample s = Typical();
    c.set(s);
    EXPECT_EQ(vsexport::DataLine(FromFields(s)), " 1:02:05 " + c.fields) << c.what;
  }
}

// Each of the six huge reals has a minus sign and 39 digits, at least 240 characters together,
// which with the other fields takes the line well past 255.
TEST_F(VitalSignTableTest, LinesAreCutAfter255Characters) {
  Tick(kAllCells);
  samples::VitalSignSample s = Typical();
  s.cardiacOutput = s.agentIn = s.agentEt = s.co2Et = s.pH = s.temperature = -3.4e38f;
  const std::string line = vsexport::DataLine(FromFields(s));
  ASSERT_EQ(line.size(), 255u);
  // The fields before the cardiac output fill 51 characters and must come through whole; the last
  // 9 compared are the start of its digits.
  EXPECT_EQ(line.substr(0, 60), " 1:02:05  72   120 80 93    5     25 10 15  12     -33999999");
}

// Tables are written under relative names and read back through dir, so these tests rely on dir
// being the current directory while it exists. The inherited TearDown releases whatever Load read.
class VitalSignFileTest : public VitalSignTableTest {
 protected:
  // Puts a recorder header before the records and reads them from memory, so no recording file
  // appears in dir. The result stays in the shared timeline, which is where WriteVitalSignTable
  // finds it, as it is given just a file name.
  static void Load(const std::string& body) {
    const std::string bytes = samples::RecorderHeaderBytes({}) + body;
    platform::ByteFile file;
    file.OpenMemory(bytes);
    vsexport::ReadTimelineFrom(file, "recorder\\R.DAT", [](std::string_view) {});
  }
  testsupport::WorkDir dir;
};

TEST_F(VitalSignFileTest, EmptyTimelineGivesTheHeadingLines) {
  Tick({{1, 1}});
  vsexport::WriteVitalSignTable("out.txt");
  EXPECT_EQ(dir.Read("out.txt"), " time     Hr  \r\nhr:mn:sc  bpm \r\n");
}

TEST_F(VitalSignFileTest, OneLinePerSampleReplacingAnOldFile) {
  // Much longer than the new table, so any old bytes left behind would show at its end.
  dir.Write("out.txt", std::string(1000, 'o'));
  samples::VitalSignSample s = Typical();
  // The event between the two samples must not produce a line of its own.
  std::string body = samples::SampleRecordBytes(s) + samples::EventRecordBytes(3, 1, "Incident");
  s.time = 3726, s.heartRate = 100;
  body += samples::SampleRecordBytes(s);
  Load(body);
  Tick({{1, 1}});
  vsexport::WriteVitalSignTable("out.txt");
  EXPECT_EQ(dir.Read("out.txt"),
            " time     Hr  \r\nhr:mn:sc  bpm \r\n 1:02:05  72   \r\n 1:02:06 100   \r\n");
}

// The file is written in pieces, and a column's fields seen before are copied rather than
// written again; neither may change a line. Values repeat in long and short cycles, more of them
// than a column keeps, with fields too long to keep and lines long enough to be cut.
TEST_F(VitalSignFileTest, LongTableMatchesItsLinesOneByOne) {
  Tick(kAllCells);
  // Fourteen values: agentIn moves on at every sample and repeats after 14, co2Et moves on at
  // every third and repeats after 42.
  const float reals[] = {0.0f, -0.0f, -0.004f, 0.05f, 0.15f,  1e30f,  -3e38f,
                         kNan, kInf,  -kInf,   7.45f, 99.95f, 36.55f, 1e-30f};
  std::string body;
  std::string expected = vsexport::TitleLine() + "\r\n" + vsexport::UnitLine() + "\r\n";
  for (int i = 0; i < 3000; ++i) {
    samples::VitalSignSample s = Typical();
    // The cast wraps at 65536: sample 150 gives 60000 + 5550 = 65550, stored as 14, so the clock
    // falls back to 0:00:14 while the lines keep the order of recording.
    s.time = static_cast<std::uint16_t>(i * 37 + 60000);  // runs past the last hour
    // Every seventh value runs from -16000 to 16956, within 16 bits, and varies the field's width;
    // the rest cycle through 60 to 119.
    s.heartRate = static_cast<std::int16_t>(i % 7 == 0 ? i * 11 - 16000 : 60 + i % 60);
    s.cvp = static_cast<std::int16_t>(i % 5 - 2);
    s.abpSys = static_cast<std::int16_t>(i % 900 - 450);
    s.papMean = static_cast<std::int16_t>(i % 3 == 0 ? -32768 : 32767);
    s.cardiacOutput = static_cast<float>(i) / 7.0f;  // never the same twice
    s.agentIn = reals[i % std::size(reals)];
    s.co2Et = reals[(i / 3) % std::size(reals)];
    s.pH = i % 400 == 0 ? 1e30f : 7.3f + static_cast<float>(i % 20) / 100.0f;
    s.temperature = i % 1000 < 10 ? -3e38f : 36.0f + static_cast<float>(i % 25) / 10.0f;
    body += samples::SampleRecordBytes(s);
    // DataLine formats one sample by itself and its texts are pinned by the tests above, so it
    // serves as the reference for the file writer.
    expected += vsexport::DataLine(FromFields(s)) + "\r\n";
  }
  Load(body);
  vsexport::WriteVitalSignTable("out.txt");
  const std::string written = dir.Read("out.txt");
  // An average of 100 bytes for each of the 3000 samples, so the comparison below cannot pass on a
  // table that is short on both sides.
  ASSERT_GT(written.size(), 300000u);
  EXPECT_EQ(written, expected);
}

// An empty name and a missing folder both return false, and the folder is not created on the way.
// The directory can be checked for emptiness because Load writes nothing to disk.
TEST_F(VitalSignFileTest, UncreatableFileIsReported) {
  Load(samples::SampleRecordBytes(Typical()));
  EXPECT_FALSE(vsexport::WriteVitalSignTable(""));
  EXPECT_FALSE(vsexport::WriteVitalSignTable("no-such-directory/out.txt"));
  EXPECT_FALSE(dir.Exists("no-such-directory"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
