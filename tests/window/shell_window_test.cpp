// Both programs in a real window: the main screen, a highlight, the colour schemes, the missing
// configuration box, Exit Program, the title and the keys the window takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void ExpectMainScreen(const PngImage& s, int background, int fill, int title) {
  EXPECT_EQ(PixelAt(s, 300, 200), background);
  EXPECT_EQ(PixelAt(s, 9, 20), background);
  EXPECT_EQ(PixelAt(s, 20, 25), fill);
  for (auto [x, y] : {std::pair{10, 20}, {130, 20}, {10, 41}, {130, 90}, {70, 42}})
    EXPECT_EQ(PixelAt(s, x, y), 15) << x << "," << y;
  int titlePixels = 0, label1 = 0, label2 = 0, label3 = 0;
  for (int y = 21; y <= 40; ++y)
    for (int x = 11; x <= 129; ++x) titlePixels += PixelAt(s, x, y) == title;
  for (int x = 11; x <= 129; ++x) {
    for (int y = 49; y <= 55; ++y) label1 += PixelAt(s, x, y) == 15;
    for (int y = 61; y <= 70; ++y) label2 += PixelAt(s, x, y) != fill;
    for (int y = 77; y <= 83; ++y) label3 += PixelAt(s, x, y) == 15;
  }
  EXPECT_GT(titlePixels, 20);
  EXPECT_GT(label1, 20);
  EXPECT_EQ(label2, 0);  // the second item is not offered before a recording is loaded
  EXPECT_GT(label3, 20);
}

class ShellWindowTest : public ::testing::TestWithParam<const char*> {
 protected:
  WorkDir dir;
};

TEST_P(ShellWindowTest, MainScreenHighlightAndExit) {
  WriteFile(dir.path() / "config.asc", "MONITOR COLOR\r\n");
  WriteFile(dir.path() / "tsum.txt", "scratch");
  RunningProgram program(GetParam(), dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.MoveTo(400, 300);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 350);
  ExpectMainScreen(screen, 7, 1, 14);

  program.MoveTo(60, 52);
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 11, 48), 5);
  EXPECT_EQ(PixelAt(screen, 129, 55), 5);
  EXPECT_EQ(PixelAt(screen, 11, 47), 1);
  EXPECT_EQ(PixelAt(screen, 11, 56), 1);

  program.Click(60, 80);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tsum.txt"));
}

TEST_P(ShellWindowTest, MonochromeScheme) {
  WriteFile(dir.path() / "config.asc", "MONITOR BW\r\n");
  RunningProgram program(GetParam(), dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.MoveTo(400, 300);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  ExpectMainScreen(screen, 0, 0, 15);
  program.Click(60, 80);
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST_P(ShellWindowTest, MissingConfigurationBoxThenMainScreen) {
  RunningProgram program(GetParam(), dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.MoveTo(400, 300);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 91, 150), 14);
  EXPECT_EQ(PixelAt(screen, 549, 190), 14);
  EXPECT_EQ(PixelAt(screen, 100, 155), 5);
  program.Key("space");
  program.Settle(300);
  ASSERT_TRUE(program.Capture(screen));
  ExpectMainScreen(screen, 7, 1, 14);
  EXPECT_EQ(PixelAt(screen, 91, 150), 7);
  program.Click(60, 80);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Stderr(), "Error - Configuration file config.asc not found.\n");
}

TEST_P(ShellWindowTest, ClosingTheWindowEndsLikeExitProgram) {
  WriteFile(dir.path() / "config.asc", "MONITOR COLOR\r\n");
  WriteFile(dir.path() / "tsyn.txt", "scratch");
  RunningProgram program(GetParam(), dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.CloseWindow();
  EXPECT_EQ(program.WaitForExit(10), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tsyn.txt"));
}

// The least window size, and what the window shows: at 640 x 350 the screen pixel for pixel;
// larger, the 4:3 picture between black bars, every screen pixel a block of one palette colour, and
// the pointer mapped through the bars onto the screen.
TEST(ProgramWindow, PictureBetweenBarsAndThePointerOverIt) {
  WorkDir dir;
  WriteFile(dir.path() / "config.asc", "MONITOR COLOR\r\n");
  fs::create_directories(dir.path() / "Recorder");
  RunningProgram program("DRUGDATA", dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  int w = 0, h = 0;
  ASSERT_TRUE(program.MinimumSize(w, h));  // below it rows of letters would be dropped
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 350);
  program.MoveTo(300, 330);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  const auto rgb = [&](int x, int y) { return screen.palette[PixelAt(screen, x, y) & 15]; };
  std::vector<std::uint32_t> shown;
  ASSERT_TRUE(program.WindowPixels(shown, w, h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  int differing = 0;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      differing += shown[static_cast<std::size_t>(y * 640 + x)] != rgb(x, y);
  EXPECT_EQ(differing, 0);

  // 1000 x 500: the picture is 666 x 500 from x 167; bars of 167 columns on both sides.
  program.Resize(1000, 500);
  ASSERT_TRUE(program.WindowPixels(shown, w, h));
  ASSERT_EQ(w, 1000);
  ASSERT_EQ(h, 500);
  const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * w + x)]; };
  for (int y = 0; y < h; y += 7) {
    EXPECT_EQ(at(166, y), 0u) << y;
    EXPECT_EQ(at(833, y), 0u) << y;
  }
  EXPECT_EQ(at(167, 0), 0xAAAAAAu);  // the screen's background reaches both edges
  EXPECT_EQ(at(832, 499), 0xAAAAAAu);
  int blended = 0, misplaced = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 167; x <= 832; ++x) {
      const std::uint32_t c = at(x, y);
      blended += std::find(screen.palette.begin(), screen.palette.end(), c) == screen.palette.end();
    }
  // The middle of each screen pixel's block shows it wherever its neighbours share its colour,
  // whichever way the scaling rounds at the block edges.
  for (int sy = 1; sy < 349; ++sy)
    for (int sx = 1; sx < 639; ++sx) {
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) uniform &= rgb(sx + dx, sy + dy) == rgb(sx, sy);
      if (!uniform) continue;
      const int x = 167 + (sx * 666 + 333) / 640, y = (sy * 500 + 250) / 350;
      misplaced += at(x, y) != rgb(sx, sy);
    }
  EXPECT_EQ(blended, 0);
  EXPECT_EQ(misplaced, 0);

  // Load File at screen (60, 52) is at window (229, 74); a press over the bar beside it reads as
  // screen x 0, outside the main panel, and does nothing.
  program.Click(20, 74);
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 140, 20), 7);
  program.Click(229, 74);
  program.MoveTo(500, 480);
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 140, 20), 15);  // the recording panel's frame
  program.CloseWindow();
  EXPECT_EQ(program.WaitForExit(10), 0);
}

// The loaded recording's name in the title; Alt with a letter or digit typed into the file name
// box is an extended key and types nothing, as on the PC keyboard.
TEST(ProgramWindow, TitleAfterLoadingAndAltKeysInTheFileName) {
  WorkDir dir;
  WriteFile(dir.path() / "config.asc", "MONITOR COLOR\r\n");
  samples::HeaderFields h;
  h.name = "Case";
  samples::VitalSignSample sample;
  sample.time = 61;
  sample.heartRate = 72;
  WriteFile(dir.path() / "Recorder" / "RCASE11.DAT",
            samples::RecorderHeaderBytes(h) + samples::SampleRecordBytes(sample));
  RunningProgram program("VSDATA", dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.Click(60, 52);   // Load File
  program.Click(153, 44);  // the recording
  program.Settle(1000);
  EXPECT_EQ(program.Title(), "vsdata \u2013 RCASE11.DAT");
  program.Click(60, 66);   // Vital Signs
  program.Click(153, 48);  // Heart Rate
  program.Click(60, 222);  // Output Data
  program.Key("alt+x alt+F alt+1");
  program.Type("hr.txt");
  program.Key("Return");
  program.Settle(500);
  program.Click(60, 80);  // Exit Program
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "hr.txt"));
  for (const char* typed : {"xhr.txt", "x", "F", "1", "xF1hr.txt"})
    EXPECT_FALSE(std::filesystem::exists(dir.path() / typed)) << typed;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ShellWindowTest, ::testing::Values("DRUGDATA", "VSDATA"),
                         [](const auto& info) { return std::string(info.param); });

// Without a display both programs give the driver line they always gave, one line on standard
// error that says which display was looked for, and exit code 1.
TEST(NoDisplay, BothProgramsSayWhichDisplayWasMissing) {
  struct Case {
    std::string environment;
    std::string reason;
  } const cases[] = {
      {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:99999",
       "no display found: none answers at DISPLAY=:99999"},
      {"-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy",
       "no display found: SDL_VIDEODRIVER=dummy shows nothing"},
  };
  for (const char* env : {"DRUGDATA", "VSDATA"}) {
    const std::string program = env == std::string("DRUGDATA") ? "drugdata" : "vsdata";
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.environment);
      WorkDir dir;
      WriteFile(dir.path() / "config.asc", "MONITOR COLOR\r\n");
      const std::string code = Shell("cd '" + dir.path().string() + "' && env " + c.environment +
                                     " '" + ProgramPath(env) + "' >out.log 2>err.log; echo $?");
      EXPECT_EQ(code, "1");
      std::ifstream out(dir.path() / "out.log"), err(dir.path() / "err.log");
      const std::string outText(std::istreambuf_iterator<char>(out), {});
      const std::string errText(std::istreambuf_iterator<char>(err), {});
      // A machine with a console display of its own finds that one, and cannot open it.
      if (outText.starts_with("Graphics Error : ")) continue;
      EXPECT_EQ(outText, "Incorrect or No Graphics Driver\n");
      // Libraries below may add their own lines; ours is there exactly once, whole.
      const std::string line = program + ": " + c.reason + "\n";
      const auto at = errText.find(line);
      EXPECT_NE(at, std::string::npos) << errText;
      EXPECT_TRUE(at == 0 || errText[at - 1] == '\n') << errText;
      EXPECT_EQ(errText.find(line, at + 1), std::string::npos) << errText;
    }
  }
}

}  // namespace
