// A sign's figures and its runs outside a range, and a recording's summary, as numbers on small
// hand-made values.
#include "values/summary.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "tools/recording_files.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Summarise, FiguresOfASign) {
  const struct {
    const char* what;
    std::vector<double> seconds, values;
    values::Range range;
    bool any;
    double first, min, minAt, max, maxAt, median, outside;
  } cases[] = {
      {"dip and peak, first of equal extremes, even median",
       {0, 60, 120, 180},
       {80, 45, 130, 45},
       {50, 120},
       true,
       80,
       45,
       60,
       130,
       120,
       62.5,
       180},
      {"NaN passed over, also as the first",
       {0, 10, 20},
       {kNaN, 5, kNaN},
       {},
       true,
       5,
       5,
       10,
       5,
       10,
       5,
       0},
      {"nothing", {0, 10}, {kNaN, kNaN}, {90, kNaN}, false, 0, 0, 0, 0, 0, 0, 0},
      {"one sample outside counts no time",
       {30},
       {80},
       {90, kNaN},
       true,
       80,
       80,
       30,
       80,
       30,
       80,
       0},
      {"odd count, last holds the step before",
       {0, 10, 30},
       {95, 85, 88},
       {90, kNaN},
       true,
       95,
       85,
       10,
       95,
       0,
       88,
       40},
      {"infinities are values",
       {0, 10, 20},
       {-kInf, 3, kInf},
       {0, 5},
       true,
       -kInf,
       -kInf,
       0,
       kInf,
       20,
       3,
       20},
  };
  for (const auto& c : cases) {
    const values::SignStats s = values::Summarise(c.seconds, c.values, c.range);
    EXPECT_EQ(s.any, c.any) << c.what;
    if (!c.any) continue;
    EXPECT_EQ(s.first, c.first) << c.what;
    EXPECT_EQ(s.min, c.min) << c.what;
    EXPECT_EQ(s.minSeconds, c.minAt) << c.what;
    EXPECT_EQ(s.max, c.max) << c.what;
    EXPECT_EQ(s.maxSeconds, c.maxAt) << c.what;
    EXPECT_EQ(s.median, c.median) << c.what;
    EXPECT_EQ(s.outsideSeconds, c.outside) << c.what;
    EXPECT_EQ(s.lowSeconds + s.highSeconds, s.outsideSeconds) << c.what;
  }
}

struct Run {
  values::Side side;
  double start, end, seconds, extreme, extremeAt;
};

void ExpectRuns(const values::SignStats& s, const std::vector<Run>& runs, const char* what) {
  ASSERT_EQ(s.episodes.size(), runs.size()) << what;
  double total = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const values::Episode& e = s.episodes[i];
    const Run& r = runs[i];
    EXPECT_EQ(e.side, r.side) << what << " " << i;
    EXPECT_EQ(e.start, r.start) << what << " " << i;
    EXPECT_EQ(e.end, r.end) << what << " " << i;
    EXPECT_EQ(e.seconds, r.seconds) << what << " " << i;
    EXPECT_EQ(e.extreme, r.extreme) << what << " " << i;
    EXPECT_EQ(e.extremeSeconds, r.extremeAt) << what << " " << i;
    total += e.seconds;
  }
  EXPECT_EQ(total, s.outsideSeconds) << what;
}

TEST(Summarise, RunsOutsideARange) {
  using values::Side;
  const values::Range hr{50, 120};
  // Low, back in, high, then straight from high to low: each side its own run.
  ExpectRuns(values::Summarise({0, 10, 20, 30, 40, 50, 60}, {45, 40, 40, 80, 130, 125, 48}, hr),
             {{Side::Low, 0, 30, 30, 40, 10},
              {Side::High, 40, 60, 20, 130, 40},
              {Side::Low, 60, 70, 10, 48, 60}},
             "runs, ties at their first time, a run at the end");
  // A sample without a value inside a run neither ends it nor adds to it.
  ExpectRuns(values::Summarise({0, 10, 20, 30, 40}, {80, 45, kNaN, 44, 80}, hr),
             {{Side::Low, 10, 40, 20, 44, 30}}, "NaN inside a run");
  // The recording's one sample outside is a run of no time.
  ExpectRuns(values::Summarise({0, 10, 20}, {80, 80, 130}, hr), {{Side::High, 20, 30, 10, 130, 20}},
             "the last sample holds the step before it");
  ExpectRuns(values::Summarise({5}, {130}, hr), {{Side::High, 5, 5, 0, 130, 5}},
             "one sample outside");
  ExpectRuns(values::Summarise({0, 10}, {45, 130}, {}), {}, "no range");
}

TEST(Summarise, CrossedBoundsCountAValueOutsideBothOnce) {
  // hr < 100 and hr > 60 together: 80 is outside both and counts once, as low.
  const values::SignStats s = values::Summarise({0, 10, 20}, {80, 110, 50}, {100, 60});
  EXPECT_EQ(s.outsideSeconds, 30);
  EXPECT_EQ(s.lowSeconds, 20);
  EXPECT_EQ(s.highSeconds, 10);
  ASSERT_EQ(s.episodes.size(), 3u);
  EXPECT_EQ(s.episodes[1].side, values::Side::High);
}

recording::RecorderBody BodyOf(const std::string& bytes) {
  platform::ByteFile file;
  file.OpenMemory(bytes);
  return recording::ReadRecorderBody(file);
}

TEST(SummaryOf, FactsAndEveryColumnInTheTablesOrder) {
  samples::HeaderFields h;
  h.name = "two";
  h.incident = 8;
  std::string bytes = samples::RecorderHeaderBytes(h);
  const int mean[] = {70, 60, 62};
  for (int i = 0; i < 3; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(30 + 60 * i);
    s.heartRate = 60;
    s.abpMean = static_cast<std::int16_t>(mean[i]);
    s.co2Et = 30.5F + static_cast<float>(i);
    bytes += samples::SampleRecordBytes(s);
    bytes += samples::EventRecordBytes(2, 0, "e");
  }
  const recording::RecorderBody body = BodyOf(bytes);
  recording::RecorderHeader header;
  ASSERT_TRUE(recording::DecodeHeader(bytes.substr(0, recording::kHeaderSize), header));
  values::Facts facts;
  facts.file = "R.DAT";
  const values::Summary summary =
      values::SummaryOf(facts, header, body, {{"abp_mean", {65, kNaN}}, {"hr", {61, kNaN}}});

  EXPECT_EQ(summary.facts.file, "R.DAT");
  EXPECT_EQ(summary.facts.incident, 8);
  EXPECT_EQ(summary.facts.samples, 3u);
  EXPECT_EQ(summary.facts.events, 3u);
  EXPECT_EQ(summary.facts.durationSeconds, 150);

  ASSERT_EQ(summary.columns.size(), 24u);  // 20 signs, two of them pressures
  EXPECT_EQ(summary.columns[0].Column(), "hr");
  EXPECT_EQ(summary.columns[1].Column(), "abp_sys");
  EXPECT_EQ(summary.columns[3].Column(), "abp_mean");
  const values::ColumnSummary* abp = summary.Find("abp_mean");
  ASSERT_NE(abp, nullptr);
  EXPECT_TRUE(abp->bounded);
  EXPECT_EQ(abp->stats.outsideSeconds, 120);
  EXPECT_EQ(abp->stats.median, 62);
  EXPECT_EQ(summary.Find("hr")->stats.outsideSeconds, 180);
  const values::ColumnSummary* co2 = summary.Find("etco2");
  ASSERT_NE(co2, nullptr);
  EXPECT_FALSE(co2->bounded);
  EXPECT_EQ(co2->stats.max, 32.5);  // a single read as the recording holds it
  EXPECT_EQ(co2->stats.maxSeconds, 150);
  EXPECT_EQ(summary.Find("nonesuch"), nullptr);
}

}  // namespace
