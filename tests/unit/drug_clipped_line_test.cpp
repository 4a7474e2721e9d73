// The plot's walk of far-reaching lines sets the very pixels of the ordinary line drawing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "drugview/clipped_line.hpp"
#include "platform/graphics.hpp"
#include "tests/support/scenario.hpp"

namespace {

using platform::LineStyle;

// Draws each segment twice on a cleared screen, once through DrawClippedLine and once through the
// platform's own Line, and compares the two full screen copies as strings. A difference of one
// pixel anywhere therefore fails, for solid and dotted lines alike. The screen, colour and line
// style are shared state, so every drawing sets them afresh.
struct Segment {
  int x1, y1, x2, y2;
};

std::string Drawn(const Segment& s, LineStyle style, bool clipped) {
  platform::TheScreen().pixels.fill(0);
  platform::SetColour(14);
  if (clipped) {
    drugview::DrawClippedLine(s.x1, s.y1, s.x2, s.y2, style);
  } else {
    platform::SetLineStyle(style);
    platform::Line(s.x1, s.y1, s.x2, s.y2);
    // Only this branch changes the standing line style, so it puts Solid back before the next
    // drawing.
    platform::SetLineStyle(LineStyle::Solid);
  }
  return testsupport::ScreenCopy();
}

TEST(DrugClippedLine, SetsThePixelsOfTheOrdinaryLine) {
  std::vector<Segment> segments = {
      {42, 260, 42, 260},         {42, 260, 598, 260},      {598, 320, 42, 260},
      {100, 100, 100, 300},       {300, 10, 10, 300},       {0, 0, 639, 349},
      {320, 260, 321, 32767},     {42, -32768, 598, 32767}, {-32768, 5, 32767, 300},
      {700, 100, 800, 200},       {-5, -5, -100, 400},      {320, 32767, 322, -32768},
      {-1000, -1000, 1000, 1000}, {639, 349, 640, 350},     {598, 380, 42, -32768}};
  // The fixed seed repeats the same segments on every run, so a failure can be reproduced from its
  // printed coordinates.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> near(-200, 840);
  std::uniform_int_distribution<int> far(-32768, 32767);
  for (int i = 0; i < 300; ++i)
    segments.push_back({near(random), near(random), near(random), near(random)});
  // These start on or near the screen and end anywhere in the signed 16-bit range.
  for (int i = 0; i < 60; ++i)
    segments.push_back({near(random), near(random), far(random), far(random)});
  for (const Segment& s : segments) {
    for (LineStyle style : {LineStyle::Solid, LineStyle::Dotted}) {
      EXPECT_EQ(Drawn(s, style, true), Drawn(s, style, false))
          << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2
          << (style == LineStyle::Dotted ? " dotted" : " solid");
    }
  }
}

}  // namespace
