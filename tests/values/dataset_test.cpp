// The dataset's values on a small recording: the rows' times on a grid and per sample, the signs
// held from the sample before, the drugs interpolated between their samples, the windows around
// events, and the same rows whatever the size of the blocks they come in.
#include "values/dataset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "tools/recording_files.hpp"

namespace {

using values::DrugCell;

constexpr int kIsoflurane = 3, kPropofol = 11;

// Four samples, ten seconds apart, and three events: one before any sample, one after the
// second sample and one after the third.
std::string RecorderBytes() {
  std::string bytes = samples::RecorderHeaderBytes({});
  bytes += samples::EventRecordBytes(2, 0, "Before it all");
  for (int i = 0; i < 4; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(10 * i);
    s.heartRate = static_cast<std::int16_t>(60 + i);
    s.abpSys = static_cast<std::int16_t>(120 - i);
    s.abpDia = 80;
    s.abpMean = 93;
    s.cardiacOutput = 4.5f + 0.1f * static_cast<float>(i);
    bytes += samples::SampleRecordBytes(s);
    if (i == 1) bytes += samples::EventRecordBytes(2, 0, "Propofol 100 mg");
    if (i == 2) bytes += samples::EventRecordBytes(2, 0, "Intubation");
  }
  return bytes;
}

// Propofol from 0 s at 0, 10, 20 and 30 s; isoflurane from 10 s at 10 and 25 s.
std::string DrugBytes() {
  return samples::DrugFileBytes(40, {{kPropofol, 0, {{1, 0.5f}, {2, 1}, {4, 2}, {8, 4}}},
                                     {kIsoflurane, 10, {{0.01f, 0.005f}, {0.02f, 0.01f}}}});
}

struct Recording {
  explicit Recording(std::string bytes = RecorderBytes()) : recorderBytes(std::move(bytes)) {
    platform::ByteFile recorder;
    recorder.OpenMemory(recorderBytes);
    body = recording::ReadRecorderBody(recorder);
    drugFile.OpenMemory(drugBytes);
    index = recording::ReadDrugIndex(drugFile);
  }

  // The rows of `plan`, every drug of the plan read from the drug file, and around events those
  // whose text holds `around`.
  values::DatasetBlock Rows(const values::DatasetPlan& plan, const std::string& around = "",
                            std::size_t block = 0) {
    std::vector<values::DrugCurves> drugs;
    for (const values::DatasetPlan::Drug& d : plan.drugs)
      drugs.emplace_back(d.number, index,
                         recording::ReadDrugSeries(drugFile, index, d.number).series);
    std::vector<values::WindowEvent> events;
    if (plan.around)
      events = values::EventsAround(body, [&](std::string_view text) -> std::optional<std::string> {
        if (text.find(around) == std::string_view::npos) return std::nullopt;
        return std::string(text);
      });
    values::DatasetRows rows(plan, body, std::move(drugs), std::move(events));
    if (block == 0) return values::AllDatasetRows(rows);
    // Block by block, put together again.
    values::DatasetBlock all, piece;
    rows.Next(all, block);
    while (rows.Next(piece, block)) values::AppendRows(all, piece);
    return all;
  }

  std::string recorderBytes, drugBytes = DrugBytes();
  recording::RecorderBody body;
  platform::ByteFile drugFile;
  recording::DrugIndex index;
};

values::DatasetPlan Plan(double interval = 0) {
  values::DatasetPlan plan;
  plan.signs.set(static_cast<std::size_t>(recording::VitalSign::HeartRate));
  plan.signs.set(static_cast<std::size_t>(recording::VitalSign::CardiacOutput));
  plan.drugs = {{kIsoflurane, "isoflurane", "%"}, {kPropofol, "propofol", "mg/cc"}};
  plan.interval = interval;
  return plan;
}

const values::Column& Named(const values::DatasetBlock& block, const std::string& name) {
  for (const values::Column& c : block.table.columns)
    if (c.name == name) return c;
  ADD_FAILURE() << "no column " << name;
  return block.table.columns.front();
}
template <class Cells>
const Cells& CellsOf(const values::DatasetBlock& block, const std::string& name) {
  return std::get<Cells>(Named(block, name).cells);
}

TEST(DatasetValues, ColumnsHaveTheCsvNamesAndUnits) {
  values::DatasetPlan plan = Plan();
  plan.signs.set(static_cast<std::size_t>(recording::VitalSign::Abp));
  plan.around = true;
  std::vector<std::string> names, units;
  for (const values::ColumnHead& c : values::DatasetColumns(plan)) {
    names.push_back(c.name);
    units.push_back(c.unit);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"time_s", "clock", "event", "event_time_s", "t_rel_s", "hr",
                                      "abp_sys", "abp_dia", "abp_mean", "co", "isoflurane_plasma",
                                      "isoflurane_effect", "propofol_plasma", "propofol_effect"}));
  EXPECT_EQ(units, (std::vector<std::string>{"s", "", "", "s", "s", "bpm", "mmHg", "mmHg", "mmHg",
                                             "l/min", "%", "%", "mg/cc", "mg/cc"}));
}

TEST(DatasetValues, RowPerSampleKeepsTheSamplesOwnValues) {
  Recording r;
  const values::DatasetBlock rows = r.Rows(Plan());
  ASSERT_EQ(rows.Rows(), 4u);
  EXPECT_EQ(CellsOf<values::Integers>(rows, "time_s"), (values::Integers{0, 10, 20, 30}));
  EXPECT_EQ(CellsOf<values::Integers>(rows, "hr"), (values::Integers{60, 61, 62, 63}));
  // A real sign stays the single it is stored as.
  EXPECT_EQ(CellsOf<values::Reals32>(rows, "co")[2], 4.5f + 0.2f);
  EXPECT_EQ(CellsOf<values::Reals>(rows, "propofol_plasma"), (values::Reals{1, 2, 4, 8}));
  EXPECT_EQ(rows.drugCells[1], std::vector<DrugCell>(4, DrugCell::Sample));
  // Isoflurane has samples at 10 and 25 s only: outside them no value, at 20 s two thirds of the
  // way, as concentrations with the display factor.
  EXPECT_EQ(rows.drugCells[0], (std::vector<DrugCell>{DrugCell::Missing, DrugCell::Sample,
                                                      DrugCell::Between, DrugCell::Missing}));
  const values::Reals& iso = CellsOf<values::Reals>(rows, "isoflurane_plasma");
  const double at10 = static_cast<double>(recording::ExactConcentration(0.01f, kIsoflurane));
  const double at25 = static_cast<double>(recording::ExactConcentration(0.02f, kIsoflurane));
  EXPECT_TRUE(std::isnan(iso[0]) && std::isnan(iso[3]));
  EXPECT_EQ(iso[1], at10);
  EXPECT_DOUBLE_EQ(iso[2], at10 + (at25 - at10) * 10 / 15);
}

TEST(DatasetValues, GridHoldsSignsAndInterpolatesDrugs) {
  Recording r;
  const values::DatasetBlock rows = r.Rows(Plan(4));
  EXPECT_EQ(CellsOf<values::Integers>(rows, "time_s"),
            (values::Integers{0, 4, 8, 12, 16, 20, 24, 28}));
  EXPECT_EQ(rows.sample, (std::vector<std::size_t>{0, 0, 0, 1, 1, 2, 2, 2}));
  EXPECT_EQ(CellsOf<values::Integers>(rows, "hr"),
            (values::Integers{60, 60, 60, 61, 61, 62, 62, 62}));
  const values::Reals& plasma = CellsOf<values::Reals>(rows, "propofol_plasma");
  EXPECT_DOUBLE_EQ(plasma[1], 1.4);
  EXPECT_DOUBLE_EQ(plasma[3], 2.4);
  EXPECT_EQ(plasma[5], 4);
  EXPECT_DOUBLE_EQ(CellsOf<values::Reals>(rows, "propofol_effect")[7], 3.6);
}

TEST(DatasetValues, FractionalGridGivesRealTimesWithinTheWindow) {
  Recording r;
  values::DatasetPlan plan = Plan(2.5);
  plan.from = 6;
  plan.to = 11;
  const values::DatasetBlock rows = r.Rows(plan);
  EXPECT_EQ(CellsOf<values::Reals>(rows, "time_s"), (values::Reals{7.5, 10}));
  // The clock shows the whole second.
  EXPECT_EQ(CellsOf<values::Integers>(rows, "clock"), (values::Integers{7, 10}));
  EXPECT_EQ(CellsOf<values::Integers>(rows, "hr"), (values::Integers{60, 61}));
}

TEST(DatasetValues, WindowsAroundEventsGiveARowForEveryWindowHoldingTheTime) {
  Recording r;
  values::DatasetPlan plan = Plan(5);
  plan.around = true;
  plan.before = 5;
  plan.after = 5;
  // "o" is in all three events' texts; the first comes before any sample and takes the first
  // sample's time.
  for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(block);
    const values::DatasetBlock rows = r.Rows(plan, "o", block);
    EXPECT_EQ(CellsOf<values::Integers>(rows, "time_s"),
              (values::Integers{0, 5, 5, 10, 15, 15, 20, 25}));
    EXPECT_EQ(CellsOf<values::Integers>(rows, "event_time_s"),
              (values::Integers{0, 0, 10, 10, 10, 20, 20, 20}));
    EXPECT_EQ(CellsOf<values::Integers>(rows, "t_rel_s"),
              (values::Integers{0, 5, -5, 0, 5, -5, 0, 5}));
    EXPECT_EQ(CellsOf<values::Texts>(rows, "event")[4], "Propofol 100 mg");
    EXPECT_EQ(CellsOf<values::Texts>(rows, "event")[5], "Intubation");
  }
}

TEST(DatasetValues, OnAGridEveryWindowHasTheSameOffsetsFromItsEvent) {
  // Samples at 0, 7, 10, 20 and 30 s, the heart rate 60 plus the time; events after the 7 s
  // sample and after the 20 s one, neither on a multiple of the interval.
  std::string bytes = samples::RecorderHeaderBytes({});
  for (const std::uint16_t t : {0, 7, 10, 20, 30}) {
    samples::VitalSignSample s;
    s.time = t;
    s.heartRate = static_cast<std::int16_t>(60 + t);
    bytes += samples::SampleRecordBytes(s);
    if (t == 7) bytes += samples::EventRecordBytes(2, 0, "Propofol 100 mg");
    if (t == 20) bytes += samples::EventRecordBytes(2, 0, "Intubation");
  }
  Recording r(bytes);
  values::DatasetPlan plan = Plan(5);
  plan.around = true;
  plan.before = 5;
  plan.after = 10;
  for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(block);
    const values::DatasetBlock rows = r.Rows(plan, "o", block);
    // In time order: the 7 s event's rows at 2, 7, 12 and 17 s, the 20 s one's at 15 to 30.
    EXPECT_EQ(CellsOf<values::Integers>(rows, "time_s"),
              (values::Integers{2, 7, 12, 15, 17, 20, 25, 30}));
    EXPECT_EQ(CellsOf<values::Integers>(rows, "event_time_s"),
              (values::Integers{7, 7, 7, 20, 7, 20, 20, 20}));
    EXPECT_EQ(CellsOf<values::Integers>(rows, "t_rel_s"),
              (values::Integers{-5, 0, 5, -5, 10, 0, 5, 10}));
    // Held from the sample at or before each time.
    EXPECT_EQ(CellsOf<values::Integers>(rows, "hr"),
              (values::Integers{60, 67, 70, 70, 70, 80, 80, 90}));
    // Propofol's plasma is 1, 2, 4 and 8 at 0, 10, 20 and 30 s: between them on the line, at
    // them its sample.
    const values::Reals& plasma = CellsOf<values::Reals>(rows, "propofol_plasma");
    const std::vector<double> expected = {1.2, 1.7, 2.4, 3, 3.4, 4, 6, 8};
    ASSERT_EQ(plasma.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(plasma[i], expected[i], 1e-12);
    EXPECT_EQ(rows.drugCells[1][5], DrugCell::Sample);
    EXPECT_EQ(rows.drugCells[1][4], DrugCell::Between);
  }
  // A window reaching past the recording's ends keeps only the offsets within it, and from/to
  // cut the absolute times.
  plan.before = 1000;
  plan.after = 1000;
  plan.to = 12;
  const values::DatasetBlock cut = r.Rows(plan, "o");
  EXPECT_EQ(CellsOf<values::Integers>(cut, "time_s"), (values::Integers{0, 2, 5, 7, 10, 12}));
  EXPECT_EQ(CellsOf<values::Integers>(cut, "t_rel_s"), (values::Integers{-20, -5, -15, 0, -10, 5}));
}

TEST(DatasetValues, NoRowsWithoutSamplesOrMatchingEvents) {
  Recording r;
  values::DatasetPlan plan = Plan();
  plan.around = true;
  EXPECT_EQ(r.Rows(plan, "no such event").Rows(), 0u);
  // The columns are there all the same, for a heading.
  EXPECT_EQ(r.Rows(plan, "no such event").table.columns.size(), 11u);
  const recording::RecorderBody empty;
  const values::DatasetPlan grid = Plan(1);
  values::DatasetRows rows(grid, empty, {}, {});
  values::DatasetBlock block;
  EXPECT_FALSE(rows.Next(block, 100));
}

}  // namespace
