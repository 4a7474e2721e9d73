// The shell on its own: start-up, the main screen, highlighting, dispatch and shut-down, with a
// program description whose hooks only count.
#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "platform/headless/headless.hpp"
#include "shell/config.hpp"
#include "shell/frame.hpp"
#include "shell/menus.hpp"
#include "tests/support/scenario.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

int recordingPanelDraws = 0;
int listCommands = 0;
int optionsCommands = 0;

shell::Program CountingProgram(bool vsdataLook) {
  shell::Program p;
  p.name = vsdataLook ? "vsdata" : "drugdata";
  p.mainTitle = vsdataLook ? "VSData" : "Drug Data";
  p.mainTitleOffset = vsdataLook ? 32 : 38;
  p.secondItem = vsdataLook ? " Vital Signs    " : " Drug List      ";
  p.region2 = vsdataLook ? shell::ScreenRegion{100, 510, 150, 190, 21, false}
                         : shell::ScreenRegion{10, 630, 240, 340, 0, false};
  p.optionsAnyRow = vsdataLook;
  p.optionsBarLeftInset = vsdataLook ? 4 : 1;
  p.optionsBarRightInset = vsdataLook ? 2 : 1;
  p.startUp = shell::ReadConfiguration;
  p.drawRecordingPanel = [] { ++recordingPanelDraws; };
  p.listCommand = [](const shell::PointerEvent&) { ++listCommands; };
  p.optionsCommand = [](const shell::PointerEvent&) { ++optionsCommands; };
  return p;
}

void CheckMainScreen();

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    recordingPanelDraws = listCommands = optionsCommands = 0;
    dir.Write("config.asc", "MONITOR COLOR\r\n");
  }
  WorkDir dir;
};

TEST_F(ShellTest, MainScreenAtStartUp) {
  hl::Poll(300, 200);
  hl::Check([] { CheckMainScreen(); });
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);
}

void CheckMainScreen() {
  // Background, panel fill, both frames.
  EXPECT_EQ(Pixel(300, 200), 7);
  EXPECT_EQ(Pixel(9, 20), 7);
  EXPECT_EQ(Pixel(131, 90), 7);
  EXPECT_EQ(Pixel(20, 25), 1);
  for (auto [x, y] : {std::pair{10, 20},
                      {130, 20},
                      {10, 41},
                      {130, 41},
                      {70, 20},
                      {70, 41},
                      {70, 42},
                      {10, 60},
                      {130, 60},
                      {70, 90}})
    EXPECT_EQ(Pixel(x, y), 15) << x << "," << y;
  // Title "Drug Data" from x 32 on baseline 37, in yellow, and nothing of it outside.
  EXPECT_GT(CountColour(32, 30, 103, 36, 14), 20);
  EXPECT_EQ(CountColour(11, 21, 31, 40, 14), 0);
  EXPECT_EQ(CountColour(104, 21, 129, 40, 14), 0);
  // Labels in white on rows 1 and 3; row 2 blank.
  EXPECT_GT(CountColour(11, 49, 129, 55, 15), 20);
  EXPECT_TRUE(AllColour(11, 56, 129, 69, 1));
  EXPECT_TRUE(AllColour(11, 61, 129, 70, 1));
  EXPECT_GT(CountColour(11, 77, 129, 83, 15), 20);
}

TEST_F(ShellTest, HighlightFollowsThePointer) {
  hl::Poll(60, 52);
  hl::Poll(60, 66);  // row 2: not offered, lights nothing
  hl::Poll(60, 80);
  hl::Poll(60, 52);
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);  // the script ends: window closed
  // Row 1 highlighted last: magenta bar (11,48)-(129,55), yellow text.
  EXPECT_TRUE(AllColour(11, 48, 11, 55, 5));
  EXPECT_TRUE(AllColour(129, 48, 129, 55, 5));
  EXPECT_EQ(Pixel(11, 47), 1);
  EXPECT_EQ(Pixel(11, 56), 1);
  EXPECT_GT(CountColour(11, 48, 129, 55, 14), 20);
  EXPECT_EQ(CountColour(11, 48, 129, 55, 15), 0);
  // Row 3 went back to its normal form.
  EXPECT_EQ(CountColour(11, 76, 129, 83, 5), 0);
  EXPECT_GT(CountColour(11, 76, 129, 83, 15), 20);
  // Row 2 never lit.
  EXPECT_TRUE(AllColour(11, 61, 129, 69, 1));
}

TEST_F(ShellTest, PressesRunCommandsOnlyOnTheWayFromNoButton) {
  // Left held, right added, left let go: the command runs at the first press and again when the
  // right button is left alone.
  hl::Poll(60, 52, 0);
  hl::Poll(60, 52, 1);
  hl::Poll(60, 52, 3);
  hl::Poll(60, 52, 2);
  hl::Poll(60, 52, 0);
  // Moving with a button held runs nothing; the right button alone runs the command.
  hl::Poll(60, 66, 1);
  hl::Poll(60, 52, 1);
  hl::Poll(60, 52, 0);
  hl::Poll(60, 52, 2);
  hl::Poll(60, 52, 4);  // middle: counts as none
  hl::Poll(60, 52, 0);
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);
  EXPECT_EQ(recordingPanelDraws, 3);
}

TEST_F(ShellTest, AButtonHeldAtTheFirstPollRunsAtOnce) {
  hl::Poll(60, 52, 1);
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);
  EXPECT_EQ(recordingPanelDraws, 1);
}

TEST_F(ShellTest, DispatchByRegionAndRow) {
  shell::Program p = CountingProgram(false);
  p.drawRecordingPanel = [] {
    ++recordingPanelDraws;
    shell::regions[shell::kListPanel].active = true;  // stand-in panels to press on
  };
  hl::Click(60, 30);    // main title bar: nothing
  hl::Click(60, 66);    // row 2 before loading: nothing
  hl::Click(60, 52);    // Load File: recording panel and file options panel
  hl::Click(300, 100);  // the list stand-in
  hl::Click(300, 330);  // outside every panel
  hl::Check([] {
    // The file options panel came with the recording panel.
    EXPECT_EQ(Pixel(10, 245), 15);
    EXPECT_GT(CountColour(14, 274, 129, 280, 15), 10);  // " Next Page"
    EXPECT_TRUE(AllColour(14, 287, 129, 294, 1));       // " Previous Page" not offered yet
  });
  EXPECT_EQ(shell::RunProgram(p), 0);
  EXPECT_EQ(recordingPanelDraws, 1);
  EXPECT_EQ(listCommands, 1);
}

TEST_F(ShellTest, OptionsPanelRowsDifferBetweenThePrograms) {
  for (bool vs : {false, true}) {
    SCOPED_TRACE(vs ? "vsdata" : "drugdata");
    ResetHost();
    optionsCommands = 0;
    shell::Program p = CountingProgram(vs);
    p.drawRecordingPanel = [] { shell::DrawOptionsPanel(); };
    hl::Click(60, 52);   // draws the options panel through the stand-in
    hl::Click(60, 200);  // its title bar
    hl::Click(60, 222);  // Output Data
    hl::Poll(60, 222);
    hl::Check([vs] {
      // The highlight band of the options item.
      const int left = vs ? 14 : 11, right = vs ? 128 : 129;
      EXPECT_EQ(Pixel(left, 220), 5);
      EXPECT_EQ(Pixel(right, 220), 5);
      EXPECT_NE(Pixel(left - 1, 220), 5);
      EXPECT_NE(Pixel(right + 1, 220), 5);
    });
    EXPECT_EQ(shell::RunProgram(p), 0);
    EXPECT_EQ(optionsCommands, vs ? 2 : 1);
  }
}

TEST_F(ShellTest, ExitProgramRemovesTheScratchFiles) {
  dir.Write("tsum.txt", "x");
  dir.Write("tsyn.txt", "y");
  shell::Program p = CountingProgram(false);
  p.shutDown = [] {
    platform::DeleteFile("tsum.txt");
    platform::DeleteFile("tsyn.txt");
  };
  hl::Click(60, 80);
  hl::Poll(0, 0, 0, 5);  // never reached: the loop ends right after the press
  EXPECT_EQ(shell::RunProgram(p), 0);
  EXPECT_EQ(hl::StepsLeft(), 6u);
  EXPECT_FALSE(dir.Exists("tsum.txt"));
  EXPECT_FALSE(dir.Exists("tsyn.txt"));
}

TEST_F(ShellTest, NoDisplayEndsWithTheDriverMessage) {
  hl::SetDisplay(false);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Incorrect or No Graphics Driver\n");
  // The reason, from the backend, beside the program's own line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "drugdata: no display found: the script has none\n");
  EXPECT_EQ(CountColour(0, 0, 639, 349, 0), 640 * 350);

  ResetHost();
  hl::SetDisplay(true, -2, "no window");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Graphics Error : no window\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ShellTest, MonochromeScheme) {
  dir.Write("config.asc", "monitor BW\r\n");
  hl::Poll(60, 52);
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);
  EXPECT_EQ(Pixel(300, 200), 0);
  EXPECT_EQ(Pixel(20, 25), 0);
  EXPECT_EQ(Pixel(10, 20), 15);
  EXPECT_EQ(Pixel(11, 50), 1);  // highlight bar in blue
  EXPECT_GT(CountColour(32, 30, 103, 36, 15), 20);
}

TEST_F(ShellTest, MissingConfigurationShowsTheBoxThenGoesOn) {
  std::filesystem::remove(dir.path() / "config.asc");
  hl::Key('k');
  hl::Poll(60, 52);
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell::RunProgram(CountingProgram(false)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error - Configuration file config.asc not found.\n");
  EXPECT_EQ(hl::StepsLeft(), 0u);
  EXPECT_EQ(Pixel(300, 200), 7);  // colour scheme; the box is gone
  EXPECT_EQ(Pixel(91, 150), 7);
}

}  // namespace
