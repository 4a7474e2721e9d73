// drugdata in a real window: load a small recording, pick an inhaled agent, see its plot and
// write its table. Every expected pixel and byte below is worked out by hand from the fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;

constexpr int kWhite = 15;   // frame, axes, ticks, labels, boxes
constexpr int kYellow = 14;  // the curves
constexpr int kGrey = 8;     // the plot panel

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DrugDataWindow, PlotsAndExportsAnInhaledAgent) {
  // A 10-minute recording with Halothane (factor 43.5) in 4 samples, 2.5 minutes apart, and
  // Fentanyl, so that the list shows two boxes.
  WorkDir dir;
  samples::HeaderFields header;
  header.name = "Halothane case";
  dir.Write("Recorder/RHALO.DAT", samples::RecorderHeaderBytes(header));
  dir.Write("Recorder/DHALO.DAT",
            samples::DrugFileBytes(
                600, {{2, 0, {{0.02f, 0.01f}, {0.01f, 0.005f}, {0.005f, 0.0f}, {0.0f, 0.0f}}},
                      {16, 60, {{1.0f, 1.0f}, {2.0f, 2.0f}}}}));
  dir.Write("config.asc", "MONITOR COLOR\r\n");

  RunningProgram program("DRUGDATA", dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.Click(60, 52);   // Load File
  program.Click(153, 44);  // the recording on line 1
  program.Settle(900);     // the wait box stands for half a second
  program.Click(60, 66);   // Drug List
  program.Click(153, 60);  // Halothane's box, column 1 line 2
  program.MoveTo(620, 345);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));

  // The list: boxes for Halothane (148..158, 54..64) with its mark, and Fentanyl (432..442);
  // none for Isoflurane below Halothane.
  EXPECT_EQ(PixelAt(screen, 148, 54), kWhite);
  EXPECT_EQ(PixelAt(screen, 158, 64), kWhite);
  EXPECT_GT(CountIn(screen, 149, 55, 157, 63, kWhite), 3) << "the pick's mark";
  EXPECT_EQ(PixelAt(screen, 432, 54), kWhite);
  EXPECT_EQ(CountIn(screen, 433, 55, 441, 63, kWhite), 0) << "Fentanyl is not picked";
  EXPECT_EQ(CountIn(screen, 148, 66, 158, 76, kWhite), 0) << "no box for Isoflurane";

  // The panel, its frame and the axes.
  EXPECT_EQ(PixelAt(screen, 11, 241), kGrey);
  EXPECT_EQ(PixelAt(screen, 629, 339), kGrey);
  for (auto [x, y] : {std::pair{10, 240}, {630, 240}, {10, 340}, {630, 340}, {42, 270}, {300, 320}})
    EXPECT_EQ(PixelAt(screen, x, y), kWhite) << x << "," << y;
  // Labelled ticks every minute, 8 pixels up from the axis at x = round(42 + 55.6 i) (those the
  // curves cross left out); the concentration ticks at the even eighths of 0.87.
  for (int x : {98, 153, 209, 264, 487, 542, 598}) {
    EXPECT_EQ(CountIn(screen, x, 312, x, 319, kWhite), 8) << x;
    EXPECT_EQ(PixelAt(screen, x, 311), kGrey) << x;
  }
  for (int y : {260, 275, 290, 305}) EXPECT_EQ(CountIn(screen, 38, y, 41, y, kWhite), 4) << y;
  // The samples: minutes 0, 2.5, 5 and 7.5 at x 42, 181, 320 and 459; Halothane 0.87, 0.435,
  // 0.2175 and 0 at y 260, 290, 305 and 320 for the plasma curve, one sample later for the
  // effect curve, which starts at (42, 290).
  for (auto [x, y] : {std::pair{42, 260}, {181, 290}, {320, 305}, {459, 320}, {42, 290}})
    EXPECT_EQ(PixelAt(screen, x, y), kYellow) << x << "," << y;
  EXPECT_EQ(PixelAt(screen, 460, 320), kWhite) << "the curves end at 7.5 minutes";

  program.Click(60, 222);  // Output Data
  program.Type("table.txt");
  program.Key("Return");
  program.Click(60, 80);  // Exit Program
  EXPECT_EQ(program.WaitForExit(), 0);
  // Decimals from the stored values (0.02 and 0.01 three, 0.005 and 0 four), values times 43.5.
  EXPECT_EQ(ReadFile(dir.path() / "table.txt"),
            "Halothane   % \r\n"
            "     Time (min)      Plasma Conc.      Effect Conc. \r\n"
            "       0.0               0.870               0.435\r\n"
            "       2.5               0.435              0.2175\r\n"
            "       5.0              0.2175              0.0000\r\n"
            "       7.5              0.0000              0.0000\r\n");
}

}  // namespace
