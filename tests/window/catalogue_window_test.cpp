// Both programs on the sample recordings in a real window: Load File, paging through every page
// and back, loading a recording with its wait box, and the second main item offered afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"

namespace {

using namespace testsupport;

// Lines of the recording panel that show a check square.
int ShownLines(const PngImage& s) {
  int n = 0;
  for (int i = 0; i < 18; ++i) {
    const int y = 50 + 14 * i;
    n += CountIn(s, 148, y - 10, 148, y, 15) == 11 && CountIn(s, 158, y - 10, 158, y, 15) == 11;
  }
  return n;
}

bool NextPageOffered(const PngImage& s) {
  return CountIn(s, 14, 274, 130, 280, 15) > 10;
}
bool PreviousPageOffered(const PngImage& s) {
  return CountIn(s, 14, 288, 130, 294, 15) > 10;
}

class CatalogueWindowTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CatalogueWindowTest, PageThroughAndLoad) {
  WorkDir dir;
  ASSERT_EQ(
      std::system(("'" + ProgramPath("MAKE_SAMPLES") + "' '" + dir.path().string() + "' >/dev/null")
                      .c_str()),
      0);
  int recordings = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "Recorder")) {
    const char first = e.path().filename().string()[0];
    recordings += first == 'R' || first == 'r';
  }
  ASSERT_GE(recordings, 40);
  const int pages = (recordings + 17) / 18;

  RunningProgram program(GetParam(), dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.Click(60, 52);  // Load File
  program.MoveTo(400, 330);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 140, 20), 15);
  EXPECT_EQ(PixelAt(screen, 600, 300), 15);
  EXPECT_EQ(ShownLines(screen), 18);
  EXPECT_TRUE(NextPageOffered(screen));
  EXPECT_FALSE(PreviousPageOffered(screen));

  for (int page = 2; page <= pages; ++page) {
    program.Click(60, 278);  // Next Page
    program.MoveTo(400, 330);
    ASSERT_TRUE(program.Capture(screen));
    EXPECT_EQ(ShownLines(screen), page < pages ? 18 : recordings - 18 * (pages - 1)) << page;
    EXPECT_EQ(NextPageOffered(screen), page < pages) << page;
    EXPECT_TRUE(PreviousPageOffered(screen)) << page;
  }
  for (int page = pages - 1; page >= 1; --page) {
    program.Click(60, 292);  // Previous Page
    program.MoveTo(400, 330);
    ASSERT_TRUE(program.Capture(screen));
    EXPECT_EQ(ShownLines(screen), 18) << page;
    EXPECT_TRUE(NextPageOffered(screen)) << page;
    EXPECT_EQ(PreviousPageOffered(screen), page > 1) << page;
  }

  // Load the first recording; the wait box stands for half a second.
  PngImage during;
  ASSERT_TRUE(program.ClickAndCapture(153, 44, during));
  program.Settle(1000);
  EXPECT_EQ(PixelAt(during, 320, 152), 5);
  EXPECT_EQ(PixelAt(during, 320, 150), 14);
  EXPECT_EQ(PixelAt(during, 320, 190), 14);

  program.MoveTo(400, 330);
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 320, 152), 7);  // the box is gone, and so are the panels
  EXPECT_EQ(PixelAt(screen, 140, 20), 7);
  EXPECT_GT(CountIn(screen, 11, 63, 129, 69, 15), 20);  // the second item is offered
  program.Click(60, 80);
  EXPECT_EQ(program.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CatalogueWindowTest, ::testing::Values("DRUGDATA", "VSDATA"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
