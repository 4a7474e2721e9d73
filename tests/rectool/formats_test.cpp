// rectool's CSV, JSON and text read back and compared with the values stored in small fixture
// recordings; its exit codes and messages for bad command lines and bad files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/alloc.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/command_support.hpp"
#include "rectool/emit.hpp"
#include "rectool/rectool.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"
#include "tests/support/file_faults.hpp"
#include "tests/support/rectool_run.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using testsupport::WorkDir;

using Result = testsupport::RectoolResult;
constexpr auto Rectool = testsupport::RunRectool;

// RFC 4180 read back: rows of fields, quotes undone.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // Starts with one row holding one empty field, so rows.back().back() can be appended to from the
  // first character on; each comma and LF below keeps that true.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one: for "a""b" the first of the pair adds a
      // quote to the field and ++i steps over the second, which would otherwise close the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      // The number is a count, not a value: the new row gets one empty field, ready for its first
      // character.
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The last LF has already opened a further row with one empty field, which is what is checked
  // here and then dropped. Text that lacks that LF fails the check and loses its last row; empty
  // text gives no rows at all. The check does not stop the caller, so callers compare rows.size()
  // before they index.
  EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "no LF after the last row";
  rows.pop_back();
  return rows;
}

// Real is taken from the stored value, so a float's text is parsed as a float and a double's as a
// double. The shortest text of a single, read as a double, would give other bits.
template <class Real>
bool SameBits(const std::string& text, Real stored) {
  // A NaN has many bit patterns and its text keeps none of them, so here the text alone decides.
  if (std::isnan(stored)) return text == "nan";
  Real back{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
  if (ec != std::errc() || end != text.data() + text.size()) {
    // from_chars takes no "inf"; the infinities have their own texts.
    if (std::isinf(stored)) return text == (stored > 0 ? "inf" : "-inf");
    return false;
  }
  // Bytes are compared instead of values with ==, so that a lost sign on a zero also counts as a
  // difference: -0.0 == 0.0 is true, but their bits differ.
  return std::memcmp(&back, &stored, sizeof stored) == 0;
}

// The sample that most fixtures are built from. Its reals are picked to show lost digits: 1/3 has
// no finite decimal, and the others include a subnormal and a NaN. Some tests hold its values as
// literals, such as the 72 in broken.txt, so a change here must be carried over to them.
samples::VitalSignSample First() {
  samples::VitalSignSample s;
  s.time = 0;
  s.heartRate = 72, s.abpSys = 120, s.abpDia = 80, s.abpMean = 93, s.cvp = -3;
  s.papSys = 25, s.papDia = 10, s.papMean = 15, s.paop = 8;
  s.cardiacOutput = 1.0f / 3.0f;
  s.respRate = 12, s.tidalVolume = 500, s.pip = 18, s.eep = 5, s.o2Sat = 99, s.fio2 = 50;
  // The single right after 0.05f. A writer that rounds to a few places would print 0.05, which
  // reads back as its neighbour, so SameBits would fail.
  s.agentIn = std::nextafter(0.05f, 1.0f);
  s.agentEt = 1e-40f;  // a subnormal single
  s.co2Et = std::numeric_limits<float>::quiet_NaN();
  s.pH = 7.4f;
  s.paco2 = 40, s.pao2 = 250, s.glucose = 95;
  // No column of the CSV heading holds this byte.
  s.reserved48 = 0xAA;
  s.temperature = 37.0f;
  return s;
}

// The other end of the ranges: the largest 16-bit time, the smallest 16-bit pressure and the
// largest finite single. Fields not set here keep the values of First(), so both rows can be
// checked by one loop.
samples::VitalSignSample Last() {
  samples::VitalSignSample s = First();
  s.time = 65535;
  s.heartRate = 1000;
  s.abpSys = -32768;
  s.cardiacOutput = 4.25f;
  s.co2Et = -std::numeric_limits<float>::infinity();
  s.temperature = std::numeric_limits<float>::max();
  return s;
}

// Each pair is plasma, then effect. BadCommandLinesAndBadFiles also relies on there being two
// pairs here, to make a drug file that claims more samples than it has.
const std::vector<std::pair<float, float>> kHalothane = {{0.02f, 0.01f}, {1.0f / 3.0f, 0.5f}};
const std::vector<std::pair<float, float>> kPropofol = {
    {1.5f, 0.0f}, {-0.001f, std::numeric_limits<float>::infinity()}, {3e-8f, 2.5f}};

// R1.DAT: events around two samples and a drug file with Halothane and Propofol. R2.DAT: a date
// that is no date, an incident without a name, no drug file. RSHORT.DAT: too short to list.
class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHost();
    samples::HeaderFields h1;
    // The byte 0x82 must come out as é in UTF-8 (C3 A9), and the quotes and the comma force the
    // CSV writer to quote the field and double its quotes.
    h1.name = "Caf\x82 \"one\", first";
    h1.incident = 13;
    h1.datePart1 = 3, h1.datePart2 = 14, h1.datePart3 = 1994;
    dir.Write("Recorder/R1.DAT", samples::RecorderHeaderBytes(h1) + Body());
    // The table runs for 3600 seconds. Drug 2 starts at second 60 and drug 11 at second 0, so the
    // two have different time grids in one file.
    dir.Write("Recorder/D1.DAT",
              samples::DrugFileBytes(3600, {{2, 60, kHalothane}, {11, 0, kPropofol}}));
    samples::HeaderFields h2;
    h2.name = "Second";
    h2.incident = 1;
    // Neither 13 nor 40 fits a month and a day, so the listings are expected to show the parts as
    // stored, 13/40/94, and not in the 1994-03-14 form.
    h2.datePart1 = 13, h2.datePart2 = 40, h2.datePart3 = 94;
    // The lower-case name must come back as it is in listings, messages and export folders. No
    // d2.dat is written beside it, which the cases about a missing drug data file depend on.
    dir.Write("Recorder/r2.dat",
              samples::RecorderHeaderBytes(h2) + samples::SampleRecordBytes(First()));
    dir.Write("Recorder/RSHORT.DAT", std::string(100, 'x'));
    // The greater time makes r2.dat the newer file, so it comes before R1.DAT in the listings.
    // Without set times the order would hang on how fast the files were written.
    dir.SetTime("Recorder/R1.DAT", 1000);
    dir.SetTime("Recorder/r2.dat", 2000);
  }

  // The order matters to the events test: the first event has no sample before it and so no time,
  // the next two follow the sample at second 0, and nothing follows the last sample. The second
  // event's text holds a comma, quotes and a line feed, the third's is empty.
  static std::string Body() {
    return samples::EventRecordBytes(0, 7, "Start\x82") + samples::SampleRecordBytes(First()) +
           samples::EventRecordBytes(2, 1, "a,b \"c\"\nd") + samples::EventRecordBytes(9, 0, "") +
           samples::SampleRecordBytes(Last());
  }

  WorkDir dir;
};

TEST_F(FormatsTest, VitalsCsvReadsBackToTheStoredValues) {
  // The file is R1.DAT; asking for r1.dat also checks that the case of the name does not matter.
  ASSERT_EQ(Rectool({"vitals", "r1.dat", "--format", "csv", "-o", "v.csv"}).code, 0);
  const auto rows = ReadCsv(dir.Read("v.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{
                "time_s",  "clock",   "hr",       "abp_sys", "abp_dia", "abp_mean", "cvp",
                "pap_sys", "pap_dia", "pap_mean", "paop",    "co",      "rr",       "tv",
                "pip",     "eep",     "spo2",     "fio2",    "agin",    "aget",     "etco2",
                "ph",      "pco2",    "po2",      "glucose", "temp"}));
  // Row 0 is the heading, so sample i stands in row i + 1.
  for (std::size_t i = 0; i < 2; ++i) {
    const samples::VitalSignSample s = i == 0 ? First() : Last();
    const std::vector<std::string>& r = rows[i + 1];
    const std::vector<long long> integers = {s.time, s.heartRate, s.abpSys, s.abpDia,  s.abpMean,
                                             s.cvp,  s.papSys,    s.papDia, s.papMean, s.paop};
    // The clock in column 1 is no stored value and is skipped: c = 0 is column 0, c = 1 (heart
    // rate) is column 2, and c = 9 (paop) is column 10.
    for (std::size_t c = 0; c < integers.size(); ++c)
      EXPECT_EQ(r[c == 0 ? 0 : c + 1], std::to_string(integers[c])) << rows[0][c + 1];
    // 65535 seconds are 18 * 3600 + 12 * 60 + 15, the latest clock a 16-bit time can give.
    EXPECT_EQ(r[1], i == 0 ? "00:00:00" : "18:12:15");
    EXPECT_TRUE(SameBits(r[11], s.cardiacOutput)) << r[11];
    EXPECT_EQ(r[12] + r[13] + r[14] + r[15] + r[16] + r[17],
              std::to_string(s.respRate) + std::to_string(s.tidalVolume) + std::to_string(s.pip) +
                  std::to_string(s.eep) + std::to_string(s.o2Sat) + std::to_string(s.fio2));
    EXPECT_TRUE(SameBits(r[18], s.agentIn)) << r[18];
    EXPECT_TRUE(SameBits(r[19], s.agentEt)) << r[19];
    EXPECT_TRUE(SameBits(r[20], s.co2Et)) << r[20];
    EXPECT_TRUE(SameBits(r[21], s.pH)) << r[21];
    EXPECT_EQ(
        r[22] + "," + r[23] + "," + r[24],
        std::to_string(s.paco2) + "," + std::to_string(s.pao2) + "," + std::to_string(s.glucose));
    EXPECT_TRUE(SameBits(r[25], s.temperature)) << r[25];
  }
  // A whole real keeps its point, so that the column reads back as reals.
  EXPECT_EQ(rows[1][25], "37.0");
  // The signs come in the table's order whatever the order asked for.
  ASSERT_EQ(
      Rectool({"vitals", "R1.DAT", "--signs", "TEMP,abp,hr", "--format", "csv", "-o", "s.csv"})
          .code,
      0);
  // One sign can stand for several columns: abp brings its three pressures. Sign names are taken
  // in any case, and time_s and clock come without being asked for.
  EXPECT_EQ(ReadCsv(dir.Read("s.csv"))[0],
            (std::vector<std::string>{"time_s", "clock", "hr", "abp_sys", "abp_dia", "abp_mean",
                                      "temp"}));
}

// Texts are made once per value and copied when the value comes back, so a long recording with
// many distinct values, met twice over, checks that no value is given another one's text.
TEST_F(FormatsTest, VitalsCsvOfManyDistinctValuesMetTwice) {
  constexpr int kDistinct = 20000;
  // Samples i and i + kDistinct carry the same signs and differ only in time, so the second half
  // of the recording meets each value of the first half again. The expected rows below are made by
  // the same lambda.
  const auto sample = [](int i) {
    samples::VitalSignSample s = First();
    const int k = i % kDistinct;
    // i stays below 40,000, so the cast to 16 bits does not wrap.
    s.time = static_cast<std::uint16_t>(i);
    // Runs from -30000 (k = 0) to 29997 (k = 19999), inside the 16-bit range, with a different
    // value for each k.
    s.heartRate = static_cast<std::int16_t>(k * 3 - 30000);
    s.cardiacOutput = static_cast<float>(k) * 0.37f - 1000.0f;
    // The exponent cycles from -100 to 99 while the factor grows with k, so the texts range from
    // very small to very large numbers. With k / 8192 the factor is exact in a single.
    s.temperature = std::ldexp(1.0f + static_cast<float>(k) / 8192.0f, k % 200 - 100);
    return s;
  };
  std::string body;
  for (int i = 0; i < 2 * kDistinct; ++i) body += samples::SampleRecordBytes(sample(i));
  dir.Write("Recorder/RMANY.DAT", samples::RecorderHeaderBytes({}) + body);
  ASSERT_EQ(
      Rectool({"vitals", "RMANY.DAT", "--signs", "hr,co,temp", "--format", "csv", "-o", "m.csv"})
          .code,
      0);
  const auto rows = ReadCsv(dir.Read("m.csv"));
  ASSERT_EQ(rows.size(), 2u * kDistinct + 1);
  // Mismatches are counted and checked once after the loop, so that a broken writer gives one
  // failure and not tens of thousands.
  int wrong = 0;
  for (int i = 0; i < 2 * kDistinct; ++i) {
    const samples::VitalSignSample s = sample(i);
    const std::vector<std::string>& r = rows[static_cast<std::size_t>(i) + 1];
    // The size is tested first: || stops there for a short row, so r[3] and r[4] are not read past
    // its end. The five columns are time_s, clock, hr, co and temp.
    wrong += r.size() != 5 || r[2] != std::to_string(s.heartRate) ||
             !SameBits(r[3], s.cardiacOutput) || !SameBits(r[4], s.temperature);
  }
  EXPECT_EQ(wrong, 0);
  // Made in blocks on several threads, the CSV is the same bytes as made on one, whatever the
  // count of threads and however the blocks fall (more of them than threads, a short last one).
  const recording::RecorderBody many =
      recording::ReadRecorderBody((dir.path() / "Recorder/RMANY.DAT").string());
  // Calls the writer itself, not the command, because the number of threads is a parameter here.
  // The sink keeps the bytes in memory for the comparison.
  const auto csv = [&many](unsigned threads) {
    platform::StringSink sink;
    rectool::WriteVitalsCsv(many, rectool::SignSet().set(), sink, threads);
    return sink.Bytes();
  };
  // The one-thread bytes are only a reference for the other runs; that the values are right was
  // checked above, on the file the command wrote.
  const std::string one = csv(1);
  for (unsigned threads : {2u, 3u, 16u}) EXPECT_TRUE(csv(threads) == one) << threads;
}

TEST_F(FormatsTest, DrugCsvOnSeveralThreadsIsTheSameBytes) {
  const auto series = [](int count) {
    std::vector<std::pair<float, float>> values;
    // The plasma values cycle through 40 powers of two, so the lengths of the rows vary and blocks
    // of equal row counts differ in bytes.
    for (int k = 0; k < count; ++k)
      values.emplace_back(std::ldexp(1.0f + static_cast<float>(k) / 10001.0f, k % 40 - 20),
                          static_cast<float>(k) * 0.001f);
    return values;
  };
  // A decimal step (0.36 s) for one drug, none for the other (3,600 s over 10,001 samples).
  dir.Write("Recorder/D9.DAT",
            samples::DrugFileBytes(3600, {{11, 0, series(10000)}, {3, 0, series(10001)}}));
  const recording::DrugIndex index =
      recording::ReadDrugIndex((dir.path() / "Recorder/D9.DAT").string());
  // The row counts include the heading: 10,000 + 1 and 10,001 + 1. For drug 11 the second sample
  // lies 3600 / 10000 = 0.36 s after the first, which is 0.006 min, and that row is looked for.
  for (const auto& [drug, rows, row] :
       {std::tuple{11, 10001, std::string("\n0.36,0.006,")}, std::tuple{3, 10002, std::string()}}) {
    const recording::DrugSeries held =
        recording::ReadDrugSeries((dir.path() / "Recorder/D9.DAT").string(), index, drug).series;
    // The names of a structured binding cannot be captured by reference in C++17, so drug is
    // copied into a capture of its own; index and held are plain variables and need no such step.
    const auto csv = [&, drug = drug](unsigned threads) {
      platform::StringSink sink;
      rectool::WriteDrugCsv(index, held, drug, sink, threads);
      return sink.Bytes();
    };
    const std::string one = csv(1);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), rows);
    EXPECT_NE(one.find(row), std::string::npos);
    for (unsigned threads : {2u, 5u}) EXPECT_TRUE(csv(threads) == one) << drug << " " << threads;
  }
}

// The time columns are the shortest texts of each sample's time in seconds and minutes, on
// grids of every kind: a step of three places whose minutes are decimals too, six places up to
// the longest recording, a late start (with decimal minutes, and without, where some times are
// not their decimals' doubles), steps small enough for the exponent form, no decimal step at
// all and two samples; on one thread and on several, so that rows start anywhere in a block.
TEST_F(FormatsTest, DrugCsvTimesAreTheShortestTexts) {
  // Length, start and count give a step of (length - start) / count seconds. In order: 0.072,
  // 1.638375, 3480 / 11600 = 0.3, 3599 / 89975 = 0.04, 0.0001, 3600 / 7 with no finite decimal,
  // and 1800. Change a count and the case may no longer be of the kind it stands for.
  for (const auto& [length, start, count] :
       {std::tuple{7200, 0, 100000}, std::tuple{65535, 0, 40000}, std::tuple{3600, 120, 11600},
        std::tuple{3600, 1, 89975}, std::tuple{1, 0, 10000}, std::tuple{3600, 0, 7},
        std::tuple{3600, 0, 2}}) {
    // All concentrations are alike, so the end of each row is fixed and only the time columns can
    // differ.
    const std::vector<std::pair<float, float>> values(static_cast<std::size_t>(count),
                                                      {1.0f, 2.0f});
    dir.Write("Recorder/DT.DAT", samples::DrugFileBytes(length, {{11, start, values}}));
    const std::string path = (dir.path() / "Recorder/DT.DAT").string();
    const recording::DrugIndex index = recording::ReadDrugIndex(path);
    const recording::DrugSeries held = recording::ReadDrugSeries(path, index, 11).series;
    for (unsigned threads : {1u, 3u}) {
      platform::StringSink sink;
      rectool::WriteDrugCsv(index, held, 11, sink, threads);
      std::istringstream lines(sink.Bytes());
      std::string line;
      // Drops the heading, so that the loop sees sample rows only.
      std::getline(lines, line);
      int wrong = 0, k = 0;
      std::string firstWrong;
      while (std::getline(lines, line)) {
        // Raised before use because SampleSeconds counts samples from 1: k = 1 gives the start
        // time.
        ++k;
        // The expected row is made one number at a time with AppendReal from the time in double
        // precision. Whatever way the writer reaches its time texts, they must equal these.
        const double seconds = recording::SampleSeconds(index, 11, k);
        rectool::Text expected;
        rectool::AppendReal(expected, seconds);
        expected.Append(',');
        rectool::AppendReal(expected, seconds / 60.0);
        expected.Append(",1.0,2.0,mg/cc");
        // wrong++ is reached only when the line differs, so it counts the mismatches, and the text
        // is kept for the first of them alone.
        if (line != expected.View() && wrong++ == 0)
          firstWrong = line + " not " + expected.String();
      }
      // Without this check a file with rows missing at its end would pass, since the loop compares
      // only the rows it finds.
      EXPECT_EQ(k, count) << length << " " << start;
      EXPECT_EQ(wrong, 0) << length << " " << start << " " << threads << ": " << firstWrong;
    }
  }
}

TEST_F(FormatsTest, DrugCsvReadsBackToTheStoredValues) {
  const recording::DrugIndex index =
      recording::ReadDrugIndex((dir.path() / "Recorder/D1.DAT").string());
  for (const auto& [drug, name, series] :
       {std::tuple{2, "halothane", kHalothane}, std::tuple{11, "Propofol", kPropofol}}) {
    ASSERT_EQ(Rectool({"drug", "R1.DAT", name, "--format", "csv", "-o", "d.csv"}).code, 0);
    const auto rows = ReadCsv(dir.Read("d.csv"));
    ASSERT_EQ(rows.size(), series.size() + 1);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"time_s", "time_min", "plasma", "effect", "unit"}));
    for (std::size_t k = 1; k <= series.size(); ++k) {
      const std::vector<std::string>& r = rows[k];
      // Row k is sample k, as the heading takes row 0 and samples count from 1.
      const double seconds = recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k));
      EXPECT_TRUE(SameBits(r[0], seconds)) << r[0];
      EXPECT_TRUE(SameBits(r[1], seconds / 60.0)) << r[1];
      const auto [plasma, effect] = series[k - 1];
      // The factor makes the exact result a double, so its text is parsed as one; the propofol
      // columns are the stored singles and are parsed as singles. The unit in the last column
      // differs in the same way.
      if (drug == 2) {  // an inhaled agent: the stored value times its factor, as a double
        EXPECT_TRUE(SameBits(r[2], static_cast<double>(recording::ExactConcentration(plasma, 2))));
        EXPECT_TRUE(SameBits(r[3], static_cast<double>(recording::ExactConcentration(effect, 2))));
      } else {
        EXPECT_TRUE(SameBits(r[2], plasma)) << r[2];
        EXPECT_TRUE(SameBits(r[3], effect)) << r[3];
      }
      EXPECT_EQ(r[4], drug == 2 ? "%" : "mg/cc");
    }
  }
  // Halothane starts a minute in: 60 + (k - 1) * 3540 / 2 seconds.
  EXPECT_EQ(ReadCsv(dir.Read("d.csv")).size(), 4u);
  // The drug is given by its number here, 2 for halothane, which the command takes as well as the
  // name.
  ASSERT_EQ(Rectool({"drug", "R1.DAT", "2", "--format", "csv", "-o", "h.csv"}).code, 0);
  // Row 2 is the second sample: 60 + 1 * 1770 = 1830 seconds, and 1830 / 60 = 30.5 minutes.
  EXPECT_EQ(ReadCsv(dir.Read("h.csv"))[2][0], "1830.0");
  EXPECT_EQ(ReadCsv(dir.Read("h.csv"))[2][1], "30.5");
}

TEST_F(FormatsTest, EventsInFileOrderWithTheSampleBefore) {
  ASSERT_EQ(Rectool({"events", "R1.DAT", "--format", "csv", "-o", "e.csv"}).code, 0);
  // The first event has no sample before it, so its time and clock stay empty and are not given as
  // 0. The literal is split after \x99 because a hex escape would take the following d as one more
  // digit.
  EXPECT_EQ(dir.Read("e.csv"),
            "time_s,clock,type,subtype,text\n"
            ",,0,7,Start\xC3\xA9\n"
            "0,00:00:00,2,1,\"a,b \"\"c\"\"\xE2\x97\x99"
            "d\"\n"  // the line feed as the PC shows it
            "0,00:00:00,9,0,\n");
  ASSERT_EQ(Rectool({"events", "R1.DAT", "-o", "e.txt"}).code, 0);
  // In the text table the missing time and clock are blanks of the same width, so the later
  // columns stay in line. The text needs no quoting here, so the quotes stand single.
  EXPECT_EQ(dir.Read("e.txt"),
            "time_s  clock     type  subtype  text\n"
            "                     0        7  Start\xC3\xA9\n"
            "     0  00:00:00     2        1  a,b \"c\"\xE2\x97\x99"
            "d\n"
            "     0  00:00:00     9        0  \n");
}

TEST_F(FormatsTest, ListInEveryFormat) {
  Result r = Rectool({"list", "--details", "--format", "json", "-o", "list.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json list = nlohmann::json::parse(dir.Read("list.json"));
  ASSERT_EQ(list.size(), 2u);  // newest first; the short file is left out
  // Parsed values are compared, so the order of the keys does not matter in this check. Incident 1
  // has no name of its own and shows as Code 1; a missing drug file is an empty text and an empty
  // array, not null.
  EXPECT_EQ(list[0], nlohmann::json::parse(R"({"file": "r2.dat", "name": "Second",
      "date": "13/40/94", "incident": 1, "incident_name": "Code 1", "drug_file": "",
      "samples": 1, "duration_s": 0, "events": 0, "drugs": []})"));
  EXPECT_EQ(list[1], nlohmann::json::parse(R"({"file": "R1.DAT",
      "name": "Caf\u00e9 \"one\", first", "date": "1994-03-14", "incident": 13,
      "incident_name": "M.H.", "drug_file": "D1.DAT", "samples": 2, "duration_s": 65535,
      "events": 3, "drugs": ["Halothane", "Propofol"]})"));
  // The layout is a JSON library's own indented one, byte for byte, empty arrays included.
  const std::string text = dir.Read("list.json");
  // ordered_json keeps the keys in the order of the text, so writing it out again with an indent
  // of 2 can differ only in layout or escapes. The plain json type sorts its keys and would not
  // give the same bytes back.
  EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2) + "\n", text);
  ASSERT_EQ(Rectool({"list", "--format", "json", "-o", "short.json"}).code, 0);
  EXPECT_EQ(nlohmann::ordered_json::parse(dir.Read("short.json")).dump(2) + "\n",
            dir.Read("short.json"));

  r = Rectool({"list", "-o", "list.csv", "--format", "csv", "--details"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The drugs share one field, joined by semicolons, so the list needs no quotes. For r2.dat the
  // field is empty and the row ends in a comma.
  EXPECT_EQ(dir.Read("list.csv"),
            "file,name,date,incident,incident_name,drug_file,samples,duration_s,events,drugs\n"
            "r2.dat,Second,13/40/94,1,Code 1,,1,0,0,\n"
            "R1.DAT,\"Caf\xC3\xA9 \"\"one\"\", first\",1994-03-14,13,M.H.,D1.DAT,2,65535,3,"
            "Halothane;Propofol\n");

  r = Rectool({"list", "--output", "list.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Widths count characters and not bytes: the name with é is 17 characters but 18 bytes, and the
  // date still starts in the same column. A row with nothing in its last column ends without
  // padding.
  EXPECT_EQ(dir.Read("list.txt"),
            "file    name               date        incident  incident_name  drug_file\n"
            "r2.dat  Second             13/40/94           1  Code 1\n"
            "R1.DAT  Caf\xC3\xA9 \"one\", first  1994-03-14        13  M.H.           D1.DAT\n");
}

TEST_F(FormatsTest, ExportWritesEveryTableOfEveryRecordingInAFolderOfItsOwn) {
  const Result r = Rectool({"export", "--out", "out", "--signs", "hr,temp", "--jobs", "2"});
  // The recorder file too short for a header is no recording the panel lists, but it is one
  // that could not be exported.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "rectool: RSHORT.DAT: cannot read initial data from Recorder/RSHORT.DAT\n");
  const std::vector<std::string> names = {"R1/vitals.txt",   "R1/events.txt", "R1/halothane.txt",
                                          "R1/propofol.txt", "r2/vitals.txt", "r2/events.txt"};
  // The sizes on disk are added up, so the summary's byte count is checked against the files and
  // not against a fixed number.
  std::size_t bytes = 0;
  for (const std::string& name : names) {
    ASSERT_TRUE(dir.Exists("out/" + name)) << name;
    bytes += std::filesystem::file_size(dir.path() / "out" / name);
  }
  // The iterator yields folders as well as files: two folders and six files. A leftover temporary
  // file or a folder for RSHORT.DAT would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path() / "out"), {}),
            2 + 6);
  // The short file counts among the three recordings and is the one failure, though it gives no
  // file.
  EXPECT_EQ(r.out, "3 recordings, 6 files, " + std::to_string(bytes) + " bytes, 1 failure\n");
  // Each file is what the single command writes.
  ASSERT_EQ(Rectool({"vitals", "R1.DAT", "--signs", "temp,hr", "-o", "v.txt"}).code, 0);
  // The signs were asked for in the other order here, yet the bytes must match, as the table sets
  // the order.
  EXPECT_EQ(dir.Read("out/R1/vitals.txt"), dir.Read("v.txt"));
  ASSERT_EQ(Rectool({"drug", "R1.DAT", "propofol", "-o", "p.txt"}).code, 0);
  EXPECT_EQ(dir.Read("out/R1/propofol.txt"), dir.Read("p.txt"));
  ASSERT_EQ(Rectool({"events", "R1.DAT", "-o", "e.txt"}).code, 0);
  EXPECT_EQ(dir.Read("out/R1/events.txt"), dir.Read("e.txt"));

  // A room smaller than any recording: each is done alone, and all of them are done.
  ASSERT_EQ(Rectool({"export", "--out", "csv", "--format", "csv", "--memory", "1k"}).code, 1);
  ASSERT_TRUE(dir.Exists("csv/r2/events.csv"));
  ASSERT_EQ(Rectool({"drug", "R1.DAT", "halothane", "--format", "csv", "-o", "h.csv"}).code, 0);
  EXPECT_EQ(dir.Read("csv/R1/halothane.csv"), dir.Read("h.csv"));
}

// A link where a recording's folder goes is not followed: its files would land elsewhere.
TEST_F(FormatsTest, ExportFollowsNoLinkInPlaceOfARecordingsFolder) {
  std::filesystem::create_directories(dir.path() / "out");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out" / "R1");
  // A plain file takes the place where the folder for r2.dat has to go, so that recording must
  // fail while R1.DAT is still exported.
  dir.Write("out/r2", "a file");
  const Result r = Rectool({"export", "--out", "out"});
  EXPECT_EQ(r.code, 1);
  // The link is replaced by a folder of its own; a file is not, and is kept.
  EXPECT_NE(r.err.find("out/r2: a file that is not a folder stands there"), std::string::npos)
      << r.err;
  // Nothing arrived where the link pointed, which shows that the link was replaced before any file
  // was written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "out" / "R1"));
  EXPECT_TRUE(dir.Exists("out/R1/vitals.txt"));
  EXPECT_EQ(dir.Read("out/r2"), "a file");
  EXPECT_NE(r.out.find(", 2 failures\n"), std::string::npos) << r.out;  // RSHORT.DAT too
}

// Standard output, as the process has it.
class CapturedStdout {
 public:
  // From here until Take(), everything written to descriptor 1 goes to a temporary file. The
  // process id in its name keeps test processes that run side by side apart.
  CapturedStdout()
      : path_(std::filesystem::temp_directory_path() /
              ("rectool-stdout-" + std::to_string(getpid()))) {
    // Text still in the stdio buffer belongs to the old standard output; without the flush it
    // would end up in the captured file.
    std::fflush(stdout);
    // Keeps a second descriptor to the real standard output, since dup2 below closes the first
    // one.
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  // Puts the real standard output back, then returns what was captured and removes the file. It is
  // to be called once for each object: the saved descriptor is closed here, and the destructor
  // restores nothing.
  std::string Take() {
    // Must come before dup2, or bytes still buffered would go to the real standard output and be
    // missing from the result.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::filesystem::remove(path_);
    return s.str();
  }

 private:
  std::filesystem::path path_;
  int saved_;
};

TEST_F(FormatsTest, StandardOutputWithoutOrWithADash) {
  ASSERT_EQ(Rectool({"vitals", "R1.DAT", "-o", "file.txt"}).code, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"vitals", "R1.DAT"}, {"vitals", "R1.DAT", "-o", "-"}}) {
    CapturedStdout captured;
    // The code is kept and checked only after Take(), so that a failure message from the test goes
    // to the real standard output and not into the captured file.
    const int code = Rectool(args).code;
    EXPECT_EQ(captured.Take(), dir.Read("file.txt"));
    EXPECT_EQ(code, 0);
  }
}

TEST_F(FormatsTest, BadCommandLinesAndBadFiles) {
  samples::VitalSignSample s = First();
  dir.Write("Recorder/RBROKEN.DAT",
            samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(s) +
                samples::SampleRecordBytes(s, 5) + samples::SampleRecordBytes(s));
  dir.Write("Recorder/RCUT.DAT", samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(s) +
                                     samples::SampleRecordBytes(s).substr(0, 30));
  dir.Write("Recorder/DCUT.DAT",
            samples::DrugFileBytesRaw(samples::DrugSamplesBytes(kHalothane), 1, 3600,
                                      {{11, 0, 0, 10}}));  // 10 samples where 2 are
  dir.Write("keep.txt", "kept");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;   // a part of standard error
    bool partial = false;  // what could be read is written, as vsdata does
  };
  const std::vector<Case> cases = {
      {{"vitals", "R1.DAT", "--signs", "hr,bp", "-o", "out"}, 2, "unknown vital sign 'bp'"},
      {{"drug", "R1.DAT", "aspirin", "-o", "out"}, 2, "unknown drug 'aspirin'"},
      {{"drug", "R1.DAT", "propofal", "-o", "out"},
       2,
       "unknown drug 'propofal' (the nearest is 'propofol')"},
      {{"plot", "R1.DAT", "propofol", "-o", "out", "--scale", "12"}, 2, "12"},
      {{"export", "--out", "out", "--format", "json"}, 2, "json"},
      {{"frobnicate", "-o", "out"}, 2, "unknown command 'frobnicate'"},
      {{"vitals", "R9.DAT", "-o", "out"},
       1,
       "R9.DAT: no such recorder file (the nearest is R1.DAT)"},
      {{"vitals", "rcutt", "-o", "out"},
       1,
       "rcutt: no such recorder file (the nearest is RCUT.DAT)"},
      {{"vitals", "Recorder/RSHORT.DAT", "-o", "out"},
       1,
       "RSHORT.DAT: cannot read initial data from Recorder/RSHORT.DAT",
       true},
      {{"vitals", "RBROKEN.DAT", "-o", "out"},
       1,
       "RBROKEN.DAT: Error in reading recorder file!",
       true},
      {{"events", "rcut.dat", "-o", "out"}, 1, "RCUT.DAT: Error in reading recorder file!", true},
      {{"drug", "r2.dat", "propofol", "-o", "out"},
       1,
       "r2.dat: its drug data file d2.dat is missing"},
      {{"plot", "r2.dat", "propofol", "-o", "out.png"},
       1,
       "r2.dat: its drug data file d2.dat is missing"},
      {{"plot", "R1.DAT", "propofol", "-o", "out"},
       2,
       "the file's name must end in .png, not 'out'"},
      {{"plot", "R1.DAT", "propofol", "-o", "out.jpg"}, 2, "must end in .png"},
      {{"drug", "R1.DAT", "fentanyl", "-o", "out"}, 1, "R1.DAT: no data for Fentanyl"},
      {{"drug", "RCUT.DAT", "propofol", "-o", "out"}, 1, "RCUT.DAT: no data for Propofol"},
      {{"plot", "R1.DAT", "fentanyl", "-o", "out.png"}, 1, "R1.DAT: no data for Fentanyl"},
      {{"plot", "RSHORT.DAT", "propofol", "-o", "out.png"},
       1,
       "RSHORT.DAT: cannot read initial data from"},
      {{"vitals", "R1.DAT", "-o", "no/such/dir/out"},
       1,
       "no/such/dir/out: No such file or directory"},
      {{"--dir", "nowhere", "vitals", "R1.DAT", "-o", "out"},
       2,
       "--dir nowhere: no such directory"},
      {{"--dir", "Recorder", "vitals", "R1.DAT", "-o", "out"}, 1, "R1.DAT: no such recorder file"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.path() / "out");
    std::filesystem::remove(dir.path() / "out.png");
    const Result r = Rectool(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("rectool: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Exists("out"), c.partial) << c.message;
    EXPECT_FALSE(dir.Exists("out.png")) << c.message;
  }
  // What could be read is still written, as vsdata does.
  ASSERT_EQ(Rectool({"vitals", "RBROKEN.DAT", "--signs", "hr", "-o", "broken.txt"}).code, 1);
  EXPECT_EQ(dir.Read("broken.txt"), " time     Hr  \r\nhr:mn:sc  bpm \r\n 0:00:00  72   \r\n");
  ASSERT_EQ(Rectool({"vitals", "RSHORT.DAT", "--signs", "hr", "-o", "short.txt"}).code, 1);
  EXPECT_EQ(dir.Read("short.txt"), " time     Hr  \r\nhr:mn:sc  bpm \r\n");
}

TEST_F(FormatsTest, ABrokenRecordingFailsTheExportAndTheRestGoesOn) {
  samples::VitalSignSample s = First();
  // The bad record is the only one, so no sample can be read and the exported vitals hold headings
  // alone.
  dir.Write("Recorder/RBROKEN.DAT",
            samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(s, 5));
  const Result r = Rectool({"export", "--out", "out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("rectool: RBROKEN.DAT: Error in reading recorder file!"), std::string::npos)
      << r.err;
  EXPECT_TRUE(dir.Exists("out/R1/propofol.txt"));
  EXPECT_TRUE(dir.Exists("out/RBROKEN/vitals.txt"));  // its headings, as vsdata writes them
  // Four recordings with the short one. R1 gives four files, r2 two and RBROKEN two, its vitals
  // and events; RSHORT gives none.
  EXPECT_NE(r.out.find("4 recordings, 8 files, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", 2 failures\n"), std::string::npos) << r.out;  // RSHORT.DAT too

  const Result details = Rectool({"list", "--details", "--format", "csv", "-o", "list.csv"});
  // With --details a bad record makes the command fail, yet the recording keeps its row in the
  // list.
  EXPECT_EQ(details.code, 1);
  EXPECT_NE(details.err.find("RBROKEN.DAT: Error in reading recorder file!"), std::string::npos);
  EXPECT_NE(dir.Read("list.csv").find("RBROKEN.DAT"), std::string::npos);
}

TEST_F(FormatsTest, ARecorderFileThatCannotBeOpenedFailsThatRecordingOnly) {
  dir.Write("Recorder/RLOCKED.DAT", samples::RecorderHeaderBytes({}));
  std::filesystem::create_directory(dir.path() / "out");
  // Both folders are open to everyone, so the output can be made whichever user the run has.
  std::filesystem::permissions(dir.path() / "out", std::filesystem::perms::all);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const testsupport::UnreadableFile locked(dir.path() / "Recorder/RLOCKED.DAT");
  Result r = Rectool({"list", "-o", "out/list.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "rectool: RLOCKED.DAT: Permission denied\n");
  EXPECT_NE(dir.Read("out/list.txt").find("R1.DAT"), std::string::npos);
  r = Rectool({"export", "--out", "out"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "rectool: RLOCKED.DAT: Permission denied\n"
            "rectool: RSHORT.DAT: cannot read initial data from Recorder/RSHORT.DAT\n");
  EXPECT_TRUE(dir.Exists("out/R1/propofol.txt"));
  EXPECT_TRUE(dir.Exists("out/r2/vitals.txt"));
  // The first 23 characters end just before the byte count. The six files are four for R1 and two
  // for r2; the locked and the short recording add none but count among the four.
  EXPECT_EQ(r.out.substr(0, 23), "4 recordings, 6 files, ") << r.out;
  EXPECT_NE(r.out.find(", 2 failures\n"), std::string::npos) << r.out;
}

TEST_F(FormatsTest, ARecorderFolderThatCannotBeReadIsSaidWithItsReason) {
  std::filesystem::permissions(dir.path() / "Recorder", std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::owner_exec |
                                                            std::filesystem::perms::others_exec);
  Result r;
  {
    const testsupport::Unprivileged unprivileged;
    r = Rectool({"list"});
  }
  std::filesystem::permissions(dir.path() / "Recorder", std::filesystem::perms::owner_all);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "rectool: Recorder: Permission denied\n");

  // A command on one recording says the same reason, not that there is no such file: in a
  // folder that cannot be searched, and by a name that needs the folder read.
  const std::vector<std::pair<std::filesystem::perms, std::vector<std::string>>> cases = {
      {std::filesystem::perms::none, {"vitals", "R1.DAT"}},
      {std::filesystem::perms::none, {"drug", "R1.DAT", "propofol"}},
      {std::filesystem::perms::none, {"events", "R1.DAT"}},
      {std::filesystem::perms::none, {"figure", "R1.DAT", "-o", "out.svg"}},
      {std::filesystem::perms::none, {"report", "R1.DAT", "-o", "out.html"}},
      {std::filesystem::perms::none, {"dataset", "R1.DAT", "-o", "out.csv"}},
      {std::filesystem::perms::owner_exec, {"vitals", "r1"}},
  };
  for (const auto& [perms, args] : cases) {
    std::filesystem::permissions(dir.path() / "Recorder", perms);
    {
      const testsupport::Unprivileged unprivileged;
      r = Rectool(args);
    }
    std::filesystem::permissions(dir.path() / "Recorder", std::filesystem::perms::owner_all);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.err,
              "rectool: " + args[1] + ": cannot be looked for in Recorder: Permission denied\n")
        << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
}

// A drug data file that is there but is no drug data file that can be read is named with the
// reason by every command that reads it, and fails the command, where it used to pass for a
// recording without drugs.
TEST_F(FormatsTest, ADrugDataFileThatCannotBeReadIsNamedWithItsReason) {
  const std::string good = dir.Read("Recorder/D1.DAT");
  const std::filesystem::path drugs = dir.path() / "Recorder/D1.DAT";
  const std::vector<std::tuple<const char*, std::function<void()>, std::string>> files = {
      {"its trailer cut", [&] { dir.Write("Recorder/D1.DAT", good.substr(0, good.size() - 3)); },
       "D1.DAT: its last four bytes point to no index within the file (it may have been cut); "
       "no drug can be read"},
      {"too short", [&] { dir.Write("Recorder/D1.DAT", good.substr(0, 11)); },
       "D1.DAT: too short to hold the index of its drugs; no drug can be read"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(drugs.c_str(), 0600), 0); }, "D1.DAT: not a regular file"},
      {"a folder", [&] { std::filesystem::create_directory(drugs); },
       "D1.DAT: a folder, not a file"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"drug", "R1.DAT", "propofol", "-o", "out"},
      {"plot", "R1.DAT", "propofol", "-o", "out.png"},
      {"figure", "R1.DAT", "-o", "out.svg"},
      {"report", "R1.DAT", "-o", "out.html"},
      {"report", "--out", "pages"},
  };
  for (const auto& [what, make, message] : files) {
    std::filesystem::remove_all(drugs);
    make();
    for (const std::vector<std::string>& args : commands) {
      const Result r = Rectool(args);
      EXPECT_EQ(r.code, 1) << what << ", " << args[0] << " " << args[1];
      EXPECT_NE(r.err.find("rectool: " + message + "\n"), std::string::npos)
          << what << ", " << args[0] << " " << args[1] << "\n"
          << r.err;
    }
  }
}

// A series that its index offers and that cannot be read names the drug data file and the drug,
// with the reason: here the file was cut after its index was read, and memory ran out.
TEST_F(FormatsTest, ASeriesThatCannotBeReadNamesItsFileAndDrug) {
  rectool::RecordingFiles files;
  ASSERT_TRUE(rectool::FindRecording("", "R1.DAT", files));
  const recording::DrugIndex index = rectool::DrugIndexOf(files);
  ASSERT_TRUE(index.present[11]);
  std::ostringstream err;
  rectool::Messages messages(err);
  recording::DrugSeries series;
  platform::FailAllocationsFrom(1);
  bool outOfMemory = false;
  EXPECT_FALSE(rectool::ReadSeries(files, index, 11, series, messages, nullptr, &outOfMemory));
  platform::FailAllocationsFrom(0);
  EXPECT_TRUE(outOfMemory);
  dir.Write("Recorder/D1.DAT", dir.Read("Recorder/D1.DAT").substr(0, 30));
  EXPECT_FALSE(rectool::ReadSeries(files, index, 11, series, messages));
  EXPECT_EQ(err.str(),
            "rectool: D1.DAT: Propofol: Out of memory!\n"
            "rectool: D1.DAT: Propofol: Error in reading drug data file! The series runs past the "
            "end of the file, which has been cut or rewritten since its index was read\n");
}

// A recording is found by the name list gives it, a backslash and all, and by the stem export
// names its files with.
TEST_F(FormatsTest, ARecordingByItsListedNameOrItsStem) {
  // The name holds a single backslash, which is an ordinary character in a POSIX file name and
  // must not be taken for a folder separator.
  dir.Write("Recorder/Rback\\sl.dat",
            samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(First()));
  ASSERT_EQ(Rectool({"vitals", "R1.DAT", "-o", "by-name.txt"}).code, 0);
  // The stem, the stem in the other case and the path from the working folder must all lead to the
  // same recording and so to the same bytes.
  for (const char* name : {"R1", "r1", "Recorder/R1.DAT"}) {
    const Result r = Rectool({"vitals", name, "-o", "found.txt"});
    EXPECT_EQ(r.code, 0) << name << r.err;
    EXPECT_EQ(dir.Read("found.txt"), dir.Read("by-name.txt")) << name;
  }
  for (const char* name : {"Rback\\sl.dat", "rBACK\\SL"}) {
    const Result r = Rectool({"events", name, "--format", "csv", "-o", "events.csv"});
    EXPECT_EQ(r.code, 0) << name << r.err;
    // The recording has one sample and no event, so only the heading is expected.
    EXPECT_EQ(dir.Read("events.csv"), "time_s,clock,type,subtype,text\n") << name;
  }
}

TEST_F(FormatsTest, AFailedWriteLeavesTheOldFile) {
  std::string big = samples::RecorderHeaderBytes({});
  // Even a row with hr alone takes 17 bytes, so 4000 rows come to 68,000, more than the 65,536
  // bytes the small disk holds. The full table written here is wider still, so the write fails
  // partway.
  for (int i = 0; i < 4000; ++i) big += samples::SampleRecordBytes(First());
  dir.Write("Recorder/RBIG.DAT", big);
  const testsupport::SmallDisk disk(dir.path() / "small", 64 * 1024);
  // Written after the disk is set up, as a mount would hide a file put in the folder before it.
  dir.Write("small/out.txt", "old");
  const Result r = Rectool({"vitals", "RBIG.DAT", "-o", "small/out.txt"});
  EXPECT_EQ(r.code, 1);
  // The system's reason: a full disk, or a file too large where no small disk could be mounted.
  EXPECT_EQ(r.err, disk.Mounted() ? "rectool: small/out.txt: No space left on device\n"
                                  : "rectool: small/out.txt: File too large\n");
  // The old text must still be there whole, so the output may not be opened and emptied before the
  // new content is complete.
  EXPECT_EQ(dir.Read("small/out.txt"), "old");
}

}  // namespace
