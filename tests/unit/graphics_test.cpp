// Drawing covers exactly the pixels its coordinates name, and never reaches past the screen.
#include "platform/graphics.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "tests/support/scenario.hpp"

namespace {

using platform::LineStyle;
using testsupport::CountColour;
using testsupport::Pixel;

// The screen and the drawing state are global, so each test starts from a blank screen. Line
// colour 14 and fill colour 5 differ, which lets a pixel count tell outlines from filled areas.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetGraphicsState();
    platform::TheScreen().pixels.fill(0);
    platform::SetColour(14);
    platform::SetFillColour(5);
  }
};

// The plain error-accumulating walk, every pixel from the first end to the second.
std::vector<std::pair<long, long>> ReferenceLine(long x1, long y1, long x2, long y2) {
  std::vector<std::pair<long, long>> points;
  // dy is kept negative so that a single error term serves both axes and all directions.
  const long dx = std::labs(x2 - x1), dy = -std::labs(y2 - y1);
  const long sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    points.emplace_back(x1, y1);
    // Tested after the point is stored, so both ends are included and a line of no length gives
    // one point.
    if (x1 == x2 && y1 == y2) break;
    // Taken once before either step, so both conditions see the same error and may both hold,
    // which makes a diagonal step. From 0,0 to 2,1 the error starts at 1, e2 is 2, both hold, and
    // the walk goes through 1,1.
    const long e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
  return points;
}

TEST_F(GraphicsTest, BarsAndRectanglesIncludeTheirCorners) {
  platform::Bar(10, 20, 12, 23);
  EXPECT_EQ(CountColour(0, 0, 639, 349, 5), 3 * 4);
  EXPECT_EQ(Pixel(10, 20), 5);
  EXPECT_EQ(Pixel(12, 23), 5);
  platform::Rectangle(100, 100, 104, 102);
  // Top and bottom rows of 5 pixels each, plus the two sides of the single row between them.
  EXPECT_EQ(CountColour(0, 0, 639, 349, 14), 5 * 2 + 1 * 2);
  EXPECT_EQ(Pixel(102, 101), 0);
}

TEST_F(GraphicsTest, LinesOfAnyLengthSetTheReferencePixels) {
  struct Segment {
    int x1, y1, x2, y2;
  };
  // The fixed cases include a single point, lines that start or end far off the screen, and one
  // that leaves it after its first pixel.
  std::vector<Segment> segments = {{42, 260, 42, 260},      {42, 260, 598, 260},
                                   {598, 320, 42, 260},     {300, 10, 10, 300},
                                   {320, 260, 321, 32767},  {42, -32768, 598, 32767},
                                   {-32768, 5, 32767, 300}, {-1000, -1000, 1000, 1000},
                                   {639, 349, 640, 350},    {598, 380, 42, -32768}};
  // A fixed seed repeats the same lines on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> near(-200, 840), far(-32768, 32767);
  for (int i = 0; i < 200; ++i)
    segments.push_back({near(random), near(random), near(random), near(random)});
  for (int i = 0; i < 40; ++i)
    segments.push_back({near(random), near(random), far(random), far(random)});
  for (const Segment& s : segments) {
    for (LineStyle style : {LineStyle::Solid, LineStyle::Dotted}) {
      platform::TheScreen().pixels.fill(0);
      platform::SetLineStyle(style);
      platform::Line(s.x1, s.y1, s.x2, s.y2);
      std::set<std::pair<long, long>> expected;
      const auto points = ReferenceLine(s.x1, s.y1, s.x2, s.y2);
      for (std::size_t n = 0; n < points.size(); ++n) {
        // n counts from the first end of the line, off-screen pixels included, so clipping must
        // not restart the pattern. A dotted line from x 42 sets 42 and 43, skips 44 and 45, and
        // goes on at 46.
        const bool on = style == LineStyle::Solid || (n % 4) < 2;  // 1100 1100 ...
        const auto [x, y] = points[n];
        if (on && x >= 0 && x < 640 && y >= 0 && y < 350) expected.insert(points[n]);
      }
      std::set<std::pair<long, long>> drawn;
      for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x)
          if (Pixel(x, y) == 14) drawn.emplace(x, y);
      // Comparing sets finds missing pixels as well as extra ones.
      EXPECT_EQ(drawn, expected) << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2
                                 << (style == LineStyle::Dotted ? " dotted" : "");
    }
  }
}

TEST_F(GraphicsTest, PolylinesSetThePixelsOfTheirLines) {
  // Polylines that cross the screen again and again along the same columns and rows, both ways,
  // from ends beyond it; and random ones near it and far from it.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> near(-100, 740), far(-32768, 32767), edge(0, 1);
  std::vector<std::vector<platform::Point>> polylines(5);
  for (int i = 0; i < 3000; ++i) {
    // Fifteen points in a row share a column, so 3000 points cover only the 200 columns from 42 to
    // 241, each crossed repeatedly.
    const int x = 42 + i / 15;
    polylines[0].push_back({x, i % 2 ? 260 : 32767});
    polylines[1].push_back({x, i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : 100});
    polylines[2].push_back({i % 2 ? -32768 : 32767, 10 + i / 20});
    // The same column from starts a pixel apart: the same pixels solid, other ones dotted.
    polylines[4].push_back({x, i % 2 ? 32767 : -30000 - i / 2 % 7});
  }
  for (int i = 0; i < 400; ++i) {
    polylines[3].push_back(i % 3 == 0   ? platform::Point{near(random), near(random)}
                           : i % 3 == 1 ? platform::Point{far(random), far(random)}
                                        : platform::Point{320 + edge(random), far(random)});
  }
  for (const auto& points : polylines) {
    for (LineStyle style : {LineStyle::Solid, LineStyle::Dotted}) {
      platform::SetLineStyle(style);
      platform::TheScreen().pixels.fill(0);
      // The first LineTo below runs from this point to itself; it sets just the pixel that the
      // next line starts on anyway.
      platform::MoveTo(points[0].x, points[0].y);
      for (const platform::Point& p : points) platform::LineTo(p.x, p.y);
      platform::LineTo(320, 175);
      // This is a copy, needed because the same screen is cleared and drawn again for the
      // comparison.
      const auto lineByLine = platform::TheScreen().pixels;
      platform::TheScreen().pixels.fill(0);
      // A start away from the polyline: if Polyline drew from here, or left the position here, the
      // pixels or the closing line to 320,175 would differ.
      platform::MoveTo(0, 0);
      platform::Polyline(points);
      platform::LineTo(320, 175);  // from where the polyline ended
      EXPECT_TRUE(platform::TheScreen().pixels == lineByLine)
          << points[1].x << "," << points[1].y << (style == LineStyle::Dotted ? " dotted" : "");
    }
  }
}

TEST_F(GraphicsTest, NothingLandsOutsideTheScreen) {
  platform::Bar(-100, -100, 1000, 1000);
  EXPECT_EQ(CountColour(0, 0, 639, 349, 5), 640 * 350);
  platform::OutTextXY(636, 349, "Wide text off the edge");
  platform::OutTextXY(-20, 3, "xx");
  platform::SetTextStyle(platform::Font::Small, 4);
  platform::OutTextXY(630, 2, "Small text off the edge");
  // The buffer is sized for the whole 101 by 101 rectangle, although only its part up to 639,349
  // lies on the screen.
  std::vector<std::uint8_t> image(platform::ImageSize(600, 300, 700, 400));
  platform::GetImage(600, 300, 700, 400, image.data());
  platform::PutImage(600, 300, image.data());
  platform::PutImage(-50, -50, image.data());
  platform::PutPixel(-1, 5, 3);
  platform::PutPixel(640, 5, 3);
  // The bar filled the screen with 5, so a 0 cannot come from a neighbouring pixel. In a buffer
  // stored row by row, -1,5 would otherwise fall on 639,4.
  EXPECT_EQ(platform::GetPixel(-1, 5), 0);
}

TEST_F(GraphicsTest, DefaultTextCellAndJustification) {
  platform::OutTextXY(100, 50, "H");  // left and bottom: the cell is x 100..107, y 43..50
  // Each bound starts beyond the opposite edge, so the first pixel found replaces all four.
  int left = 640, right = -1, top = 350, bottom = -1;
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x)
      if (Pixel(x, y) == 14) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_GE(left, 100);
  EXPECT_LE(right, 107);
  EXPECT_GE(top, 43);
  EXPECT_EQ(bottom, 49);  // capitals stand on the row above the baseline
  EXPECT_EQ(platform::TextWidth("Please Wait ..."), 120);
  EXPECT_EQ(platform::TextHeight("M"), 8);
  platform::TheScreen().pixels.fill(0);
  platform::SetTextJustify(platform::HJust::Centre, platform::VJust::Top);
  // Two cells are 16 pixels wide, and centring on 200 puts the left edge at 200 - 8 = 192.
  platform::OutTextXY(200, 100, "HH");  // x 192..207, y 100..107
  EXPECT_EQ(CountColour(0, 0, 191, 349, 14) + CountColour(208, 0, 639, 349, 14), 0);
  EXPECT_EQ(CountColour(0, 0, 639, 99, 14) + CountColour(0, 108, 639, 349, 14), 0);
  // Something has to be drawn inside the cell, or the two zero counts above would also hold for an
  // empty screen.
  EXPECT_GT(CountColour(192, 100, 207, 107, 14), 0);
}

}  // namespace
