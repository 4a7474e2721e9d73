// Output Data in vsdata: the file name asked for, the recorder file read afresh, the table
// written, and the reader's failures shown in the error box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

samples::VitalSignSample At(std::uint16_t time, std::int16_t heartRate) {
  samples::VitalSignSample s;
  s.time = time;
  s.heartRate = heartRate;
  s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.cvp = -3;
  s.papSys = 25, s.papDia = 10, s.papMean = 15;
  s.pH = 7.4f;
  s.glucose = 95;
  s.temperature = 37.0f;
  return s;
}

// Three samples with events between and after them.
std::string Body() {
  return samples::SampleRecordBytes(At(3725, 72)) + samples::EventRecordBytes(2, 1, "Induction") +
         samples::EventRecordBytes(0, 0, "") + samples::SampleRecordBytes(At(3735, 75)) +
         samples::SampleRecordBytes(At(3745, 101)) + samples::EventRecordBytes(9, 3, "Emergence");
}

class VitalSignExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    header = samples::RecorderHeaderBytes(h);
    dir.Write("Recorder/R1.DAT", header + Body());
    hl::OnKeyRead([this] { keyScreens.push_back(ScreenCopy()); });
  }
  void TearDown() override { hl::OnKeyRead(nullptr); }
  static void Load() {
    ClickMain(1);
    ClickRecording(1);
  }
  static void Tick(const std::vector<std::pair<int, int>>& cells) {
    ClickMain(2);
    for (auto [column, row] : cells) ClickListCell(column, row);
  }
  static void Export(std::string_view name) {
    ClickOutputData();
    TypeLine(name);
  }
  // Whether the screen seen at the last key read is the error box with `message`.
  bool ErrorBoxShowed(const std::string& message) const {
    return !keyScreens.empty() && ErrorBoxShows(keyScreens.back(), message);
  }
  WorkDir dir;
  std::string header;
  std::vector<std::string> keyScreens;
};

TEST_F(VitalSignExportTest, WorkedExampleWithEventsBetweenSamples) {
  Load();
  Tick({{1, 1}, {1, 2}, {3, 5}});
  Export("TABLE.TXT");
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("TABLE.TXT"),
            " time     Hr       ABP      TEMP  \r\n"
            "hr:mn:sc  bpm sys/dia/mean  deg C \r\n"
            " 1:02:05  72   120 80 93   37.0     \r\n"
            " 1:02:15  75   120 80 93   37.0     \r\n"
            " 1:02:25 101   120 80 93   37.0     \r\n");
  EXPECT_EQ(keyScreens.size(), 10u);  // the name and Enter; no error box
}

TEST_F(VitalSignExportTest, ColumnsFollowTheTableNotThePanel) {
  Load();
  Tick({{3, 5}, {1, 3}, {3, 4}, {1, 4}});  // Temperature, PAP, Glucose, CVP
  Export("order.txt");
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("order.txt").substr(0, 128),
            " time     CVP     PAP     GLUC    TEMP  \r\n"
            "hr:mn:sc  mmHg sys/dia/m  mg/dl   deg C \r\n"
            " 1:02:05 -3     25 10 15   95    37.0     \r\n");
}

TEST_F(VitalSignExportTest, TickingBetweenExportsChangesOnlyTheColumns) {
  Load();
  Tick({{1, 1}});
  Export("first.txt");
  ClickListCell(1, 1);
  ClickListCell(3, 1);
  Export("second.txt   ");  // trailing blanks are not part of the name
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("first.txt"),
            " time     Hr  \r\nhr:mn:sc  bpm \r\n"
            " 1:02:05  72   \r\n 1:02:15  75   \r\n 1:02:25 101   \r\n");
  EXPECT_EQ(dir.Read("second.txt"),
            " time     pH  \r\nhr:mn:sc      \r\n"
            " 1:02:05 7.40  \r\n 1:02:15 7.40  \r\n 1:02:25 7.40  \r\n");
}

TEST_F(VitalSignExportTest, ReadFailuresAreShownAndTheTableHoldsWhatWasRead) {
  const std::string headings = " time     Hr  \r\nhr:mn:sc  bpm \r\n";
  struct Case {
    const char* what;
    std::string file;  // the recorder file at export time; empty: removed
    std::string message;
    std::string table;
  } cases[] = {
      {"removed", "", "cannot openrecorder\\R1.DAT", headings},
      {"short header", header.substr(0, 100), "cannot read initial data from recorder\\R1.DAT",
       headings},
      {"second byte 5",
       header + samples::SampleRecordBytes(At(3725, 72)) +
           samples::SampleRecordBytes(At(3726, 73), 5),
       "Error in reading recorder file!", headings + " 1:02:05  72   \r\n"},
      {"cut inside a sample", header + Body().substr(0, 100), "Error in reading recorder file!",
       headings + " 1:02:05  72   \r\n"},
  };
  for (const Case& c : cases) {
    ResetHost();
    keyScreens.clear();
    hl::OnKeyRead([this] { keyScreens.push_back(ScreenCopy()); });
    dir.Write("Recorder/R1.DAT", header + Body());
    Load();
    Tick({{1, 1}});
    hl::Check([&] {
      if (c.file.empty()) {
        std::filesystem::remove(dir.path() / "Recorder/R1.DAT");
      } else {
        dir.Write("Recorder/R1.DAT", c.file);
      }
    });
    Export("out.txt");
    hl::Key(' ');
    EXPECT_EQ(RunVsData(), 0) << c.what;
    EXPECT_EQ(keyScreens.size(), 9u) << c.what;  // "out.txt", Enter and the box's key
    EXPECT_TRUE(ErrorBoxShowed(c.message)) << c.what;
    EXPECT_EQ(dir.Read("out.txt"), c.table) << c.what;
  }
}

}  // namespace
