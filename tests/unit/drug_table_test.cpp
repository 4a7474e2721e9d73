// The concentration table, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drugview/concentration_table.hpp"
#include "drugview/drug_file.hpp"
#include "platform/output_file.hpp"
#include "recording/concentration_table.hpp"
#include "tests/support/held_series.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using Samples = std::vector<std::pair<float, float>>;

const std::string kHeading = "     Time (min)      Plasma Conc.      Effect Conc. \r\n";

// The held series and the drug index are program-wide state, so the index is cleared on both sides
// of every test and nothing one test holds can reach the next.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { drugview::ClearDrugIndex(); }
  void TearDown() override { drugview::ClearDrugIndex(); }
  // ASSERT_TRUE returns from the function it stands in, so this helper has to be void; a failed
  // hold is recorded as a failure, but the test body still goes on.
  void Hold(int drug, std::int32_t length, std::int32_t start, const Samples& series) {
    ASSERT_TRUE(held.Hold(drug, length, start, series));
  }
  // Goes through a real file: the writer gets a bare relative name and dir reads the same name
  // back. The drug number has to fit in a signed byte.
  std::string Table(int drug) {
    drugview::WriteConcentrationTable("table.txt", static_cast<std::int8_t>(drug));
    return dir.Read("table.txt");
  }
  testsupport::WorkDir dir;
  testsupport::HeldSeries held;
};

// A drug name line, the heading and one row per sample. The time step is the length less the
// start, divided by the sample count: 600 s over 2 samples is 300 s, so the rows stand at 0.0 and
// 5.0 minutes.
TEST_F(TableTest, TwoSamplesGiveFourLines) {
  // 0.125 is an exact half at 2 decimals: it goes away from zero.
  Hold(16, 600, 0, {{0.25f, 0.125f}, {1.5f, -0.75f}});
  EXPECT_EQ(Table(16), "Fentanyl  mcg/cc\r\n" + kHeading +
                           "       0.0                0.25                0.13\r\n"
                           "       5.0                1.50             -0.7500\r\n");
}

TEST_F(TableTest, InhaledAgentsUseTheirFactorButDecimalsFromTheStoredValue) {
  // Halothane 0.02 is 0.87 shown, with the 3 decimals that 0.02 takes; 0.1 gives 4.35.
  Hold(2, 120, 0, {{0.02f, 0.1f}, {0.005f, 0.0f}});
  // The factor is 43.5, so 0.005 becomes 0.2175. It keeps 4 decimals because 0.005f lies just
  // below 0.005, although the shown value is far above that limit.
  EXPECT_EQ(Table(2), "Halothane   % \r\n" + kHeading +
                          "       0.0               0.870                4.35\r\n"
                          "       1.0              0.2175              0.0000\r\n");
}

TEST_F(TableTest, ExtendedProductsAreNotRoundedToSingle) {
  // Enflurane 0.0508550853 is 2.82499999 shown, which a single would round up to 2.825.
  const float v = 0.0508550853f;
  // The factor 55.55 is applied in wider precision, and the 2 decimals are then taken from
  // 2.82499999, which gives 2.82; a product rounded to single first would print 2.83.
  Hold(1, 60, 0, {{v, v}, {v, v}});
  EXPECT_EQ(Table(1), "Enflurane   % \r\n" + kHeading +
                          "       0.0                2.82                2.82\r\n"
                          "       0.5                2.82                2.82\r\n");
}

// Below 0.005 gives 4 decimals, from there to below 0.05 gives 3, and the rest 2. Negative values
// of any size count as below 0.005, and NaN ends at 2 because it is not less than either limit.
TEST_F(TableTest, DecimalsFollowTheStoredValue) {
  const float nearest0005 = 0.005f;  // just below 0.005
  const float nearest005 = 0.05f;    // just above 0.05
  // The cases depend on which side of the decimal limit each float falls; widening to double is
  // exact, so these two checks prove it before the table is used.
  ASSERT_LT(static_cast<double>(nearest0005), 0.005);
  ASSERT_GT(static_cast<double>(nearest005), 0.05);
  const std::vector<std::pair<float, int>> cases = {
      {nearest0005, 4},
      {std::nextafter(nearest0005, 1.0f), 3},
      {std::nextafter(nearest005, 0.0f), 3},
      {nearest005, 2},
      {0.0f, 4},
      {-0.25f, 4},
      {-1e30f, 4},
      {1e30f, 2},
      {std::numeric_limits<float>::quiet_NaN(), 2},
  };
  for (const auto& [v, decimals] : cases)
    EXPECT_EQ(recording::ConcentrationDecimals(v), decimals) << v;
}

// With start equal to length the step is (600 - 600) / 3 = 0, so each row repeats the start time,
// 10.0 minutes.
TEST_F(TableTest, StartAtTheLengthWritesOneTimeThroughout) {
  Hold(11, 600, 600, {{1, 1}, {2, 2}, {3, 3}});
  const std::string table = Table(11);
  const std::string start = "Propofol  mg/cc\r\n" + kHeading;
  EXPECT_EQ(table.substr(start.size()),
            "      10.0                1.00                1.00\r\n"
            "      10.0                2.00                2.00\r\n"
            "      10.0                3.00                3.00\r\n");
}

TEST_F(TableTest, TimeIsAccumulatedInSinglePrecision) {
  // Steps of 5 s, 1/12 min, added up in single precision. The 4th sample falls exactly on 0.25,
  // a half, written 0.3; the 10th on 0.74999994, written 0.7, where the exact time 0.75 (or
  // 9 steps multiplied out) would give 0.8.
  Hold(14, 60, 0, Samples(12, {0, 0}));
  // Zero samples keep both concentration columns constant at 4 decimals, so only the time column
  // can differ.
  EXPECT_EQ(Table(14), "Alfentanil  mcg/cc\r\n" + kHeading +
                           "       0.0              0.0000              0.0000\r\n"
                           "       0.1              0.0000              0.0000\r\n"
                           "       0.2              0.0000              0.0000\r\n"
                           "       0.3              0.0000              0.0000\r\n"
                           "       0.3              0.0000              0.0000\r\n"
                           "       0.4              0.0000              0.0000\r\n"
                           "       0.5              0.0000              0.0000\r\n"
                           "       0.6              0.0000              0.0000\r\n"
                           "       0.7              0.0000              0.0000\r\n"
                           "       0.7              0.0000              0.0000\r\n"
                           "       0.8              0.0000              0.0000\r\n"
                           "       0.9              0.0000              0.0000\r\n");
}

// Columns are 10, 20 and 20 wide, but these are minimum widths. 1e20f takes 24 characters and the
// negative value 21, so they run together without a space and no digit is cut; the next row is
// back to normal width.
TEST_F(TableTest, WideNumbersWidenTheLine) {
  Hold(11, 600, 0, {{1e20f, -1e15f}, {0, 0}});
  const std::string table = Table(11);
  const std::size_t first = std::string("Propofol  mg/cc\r\n").size() + kHeading.size();
  EXPECT_EQ(table.substr(first),
            "       0.0100000002004087734272.00-999999986991104.0000\r\n"
            "       5.0              0.0000              0.0000\r\n");
}

// The old 5000 bytes are longer than the new table, 18 + 54 + 2 * 52 = 176 bytes, so a write that
// did not truncate the file would leave a tail of x.
TEST_F(TableTest, ReplacesAnExistingFile) {
  dir.Write("table.txt", std::string(5000, 'x'));
  Hold(16, 600, 0, {{1, 1}, {1, 1}});
  const std::string table = Table(16);
  EXPECT_EQ(table.size(), std::string("Fentanyl  mcg/cc\r\n").size() + kHeading.size() + 2 * 52);
  EXPECT_EQ(table.find('x'), std::string::npos);
}

// The check for a matching series has to come before the file is opened, since opening it for
// writing would already empty it.
TEST_F(TableTest, NothingIsWrittenWithoutTheDrugsSeries) {
  Hold(16, 600, 0, {{1, 1}, {1, 1}});
  dir.Write("table.txt", "kept");
  drugview::WriteConcentrationTable("table.txt", 14);  // another drug than the one held
  EXPECT_EQ(dir.Read("table.txt"), "kept");
  drugview::ReleaseDrugSeries();
  drugview::WriteConcentrationTable("table.txt", 16);
  EXPECT_EQ(dir.Read("table.txt"), "kept");
  drugview::WriteConcentrationTable("", 16);  // a name the file system refuses: silence
}

}  // namespace

namespace {

// The table straight from plain values, with no program state: the same bytes on every thread,
// whatever the others write at the same time.
struct PlainSeries {
  recording::DrugIndex index;
  recording::DrugSeries series;

  // The index and the series have to agree: the same drug number in loadedDrug and in the array
  // positions, and a count in samples that matches the buffer, whose own size is in bytes. The
  // samples are copied, so the caller's vector may go away afterwards.
  PlainSeries(int drug, std::uint16_t length, std::int32_t start,
              const std::vector<recording::DrugSample>& samples) {
    const auto d = static_cast<std::size_t>(drug);
    index.recordingLength = length;
    index.present[d] = true;
    index.startTime[d] = start;
    index.count[d] = static_cast<std::int32_t>(samples.size());
    series.loadedDrug = static_cast<std::int8_t>(drug);
    series.bufferBytes = samples.size() * sizeof(recording::DrugSample);
    series.samples = std::make_unique<recording::DrugSample[]>(samples.size());
    std::copy(samples.begin(), samples.end(), series.samples.get());
  }

  // The sink is local and the method const, so several threads can call it on one object and share
  // nothing but reads.
  std::string Table(int drug) const {
    platform::StringSink sink;
    recording::WriteConcentrationTable(index, drug, series, sink);
    return sink.Bytes();
  }
};

TEST(ConcentrationTableLibrary, WritesFromPlainValuesOnAnyThread) {
  // Here the start is not zero: (120 - 60) / 2 = 30 s a step, so the rows stand at 1.0 and 1.5
  // minutes.
  const PlainSeries halothane(2, 120, 60, {{0.02f, 0.1f}, {0.005f, -0.5f}});
  EXPECT_EQ(halothane.Table(2), "Halothane   % \r\n" + kHeading +
                                    "       1.0               0.870                4.35\r\n"
                                    "       1.5              0.2175            -21.7500\r\n");

  // Long enough that the tables are written in several pieces while the threads overlap.
  std::vector<recording::DrugSample> samples(30000);
  // The plasma values climb from 0 past 0.005 near i = 35 and past 0.05 near i = 350, so rows with
  // 4, 3 and 2 decimals all occur. At 52 bytes a row, each table is about 1.5 MB.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = {static_cast<float>(i) / 7000.0f, static_cast<float>(i % 97) / 3.0f};
  const PlainSeries propofol(11, 7200, 0, samples);
  const PlainSeries enflurane(1, 7200, 600, samples);
  const std::string expected[] = {propofol.Table(11), enflurane.Table(1)};
  // Compared from the end of the drug name line on, so the tables differ in their rows too and a
  // thread that got the other table's rows would be noticed.
  ASSERT_NE(expected[0].substr(expected[0].find('\n')), expected[1].substr(expected[1].find('\n')));
  // Sized before any thread starts, so each thread assigns its own element and the vector never
  // moves under them.
  std::vector<std::string> written(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < written.size(); ++t)
    threads.emplace_back(
        [&, t] { written[t] = t % 2 == 0 ? propofol.Table(11) : enflurane.Table(1); });
  for (std::thread& thread : threads) thread.join();
  // Read only after every join. Comparing to a bool makes a mismatch report the thread number
  // instead of printing both large tables.
  for (std::size_t t = 0; t < written.size(); ++t)
    EXPECT_TRUE(written[t] == expected[t % 2]) << "thread " << t;
}

}  // namespace
