// Host file names that DOS never had: long ones, backslashes inside a name, and a recorder
// directory present in two cases. Loading and the export open what the scan found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr int kBackground = 7;  // the screen beside the panels

class HostNameTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("config.asc", "MONITOR COLOR\r\n"); }
  // A recording in `directory` under `file`, with its drug data file under the derived name,
  // holding `heartRate` and Fentanyl.
  void Recording(const std::string& directory, const std::string& file, std::int16_t heartRate) {
    samples::HeaderFields h;
    h.name = "Case";
    samples::VitalSignSample s;
    s.time = 3725;
    s.heartRate = heartRate;
    dir.Write(directory + "/" + file,
              samples::RecorderHeaderBytes(h) + samples::SampleRecordBytes(s));
    std::string drug = file;
    drug[0] = static_cast<char>(drug[0] == 'R' ? 'D' : 'd');
    dir.Write(directory + "/" + drug,
              samples::DrugFileBytes(
                  600, {{16, 60, {{static_cast<float>(heartRate) / 100.0f, 0.5f}, {1, 2}}}}));
  }
  // The tables both programs write after loading the first recording.
  std::string VitalSigns() {
    ResetHost();
    ClickMain(1);
    ClickRecording(1);
    ClickMain(2);
    ClickListCell(1, 1);
    ClickOutputData();
    TypeLine("vitals.txt");
    EXPECT_EQ(RunVsData(), 0);
    return Take("vitals.txt");
  }
  std::string Concentrations() {
    ResetHost();
    ClickMain(1);
    ClickRecording(1);
    ClickMain(2);
    ClickListCell(3, 2);
    ClickOutputData();
    TypeLine("drug.txt");
    EXPECT_EQ(RunDrugData(), 0);
    return Take("drug.txt");
  }
  std::string Take(const std::string& file) {
    std::string bytes = dir.Read(file);
    fs::remove(dir.path() / file);
    return bytes;
  }
  WorkDir dir;
};

TEST_F(HostNameTest, LongAndBackslashedNamesLoadAndExportWhole) {
  Recording("Recorder", "RPLAIN.DAT", 72);
  const std::string vitals = VitalSigns();
  const std::string drug = Concentrations();
  ASSERT_NE(vitals.find(" 1:02:05  72"), std::string::npos);
  ASSERT_EQ(drug.rfind("Fentanyl", 0), 0u);
  fs::remove_all(dir.path() / "Recorder");

  const std::string names[] = {
      "R" + std::string(65, 'a') + ".dat",  // 70 characters: longer than the loaded name keeps
      "R" + std::string(90, 'b') + ".DAT",  // longer than the list keeps
      "Rback\\sl.dat",
      "r\\\\.dat",
  };
  for (const std::string& name : names) {
    Recording("Recorder", name, 72);
    EXPECT_EQ(VitalSigns(), vitals) << name;
    EXPECT_EQ(Concentrations(), drug) << name;
    fs::remove_all(dir.path() / "Recorder");
  }
}

TEST_F(HostNameTest, TheScansDirectoryIsTheOneRead) {
  Recording("Recorder", "RCASE.DAT", 72);
  Recording("recorder", "RCASE.DAT", 99);
  const std::string vitals = VitalSigns();
  EXPECT_NE(vitals.find(" 1:02:05  72"), std::string::npos) << vitals;
  const std::string drug = Concentrations();
  EXPECT_NE(drug.find(" 0.72"), std::string::npos) << drug;
}

TEST_F(HostNameTest, FileColumnStaysInsideThePanel) {
  Recording("Recorder", "R" + std::string(29, 'W') + ".DAT", 72);
  std::string drawn;
  ResetHost();
  ClickMain(1);
  platform::headless::Check([&] { drawn = ScreenCopy(); });
  ClickRecording(1);  // loading clears the panels
  platform::headless::Check([&] {
    for (int y = 30; y <= 60; ++y)
      for (int x = 601; x <= 639; ++x) EXPECT_EQ(Pixel(x, y), kBackground) << x << "," << y;
  });
  EXPECT_EQ(RunDrugData(), 0);
  ASSERT_FALSE(drawn.empty());
  std::copy(drawn.begin(), drawn.end(), platform::TheScreen().pixels.begin());
  // Fourteen characters: the last ends at x 593, and nothing of the name is drawn after it.
  const int text = shell::colours[3];
  EXPECT_GT(CountColour(586, 40, 593, 50, text), 0);
  EXPECT_EQ(CountColour(594, 40, 599, 50, text), 0);
}

}  // namespace
