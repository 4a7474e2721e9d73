/*
 * Checks the shapes and measures of two fonts: an 8x8 bitmap font, read one byte per row, and a
 * small font made of line segments. The bitmap tests look at rows and bits directly, because text
 * placement relies on capitals standing on row 6 and on a free last column. The stroke tests
 * collect segments through a helper and compare their extent with the width and height functions,
 * which have to scale in the same way. In the stroke font y is 0 on the baseline and negative
 * above it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/font8x8.hpp"
#include "platform/font_small.hpp"

namespace {

using platform::Font8x8Glyph;
using platform::SmallTextHeight;
using platform::SmallTextStrokes;
using platform::SmallTextWidth;
using platform::TextSegment;

bool Blank(const std::array<std::uint8_t, 8>& glyph) {
  return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

TEST(Font8x8, DigitsAndCapitalsStandOnRowSixWithNothingBelow) {
  std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char c : chars) {
    const auto& g = Font8x8Glyph(static_cast<unsigned char>(c));
    SCOPED_TRACE(std::string(1, c));
    EXPECT_NE(g[6], 0) << "no pixel in row 6";
    EXPECT_EQ(g[7], 0) << "pixel in row 7";
    // Ink in row 6 and in row 0 or 1 makes the character at least 6 rows high.
    EXPECT_TRUE(g[0] != 0 || g[1] != 0) << "shorter than 6 rows";
  }
}

TEST(Font8x8, ColumnSevenIsEmptyExceptForTheUnderscore) {
  // An int counter, since an unsigned char would wrap at 255 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    if (c == '_') continue;  // the underscore runs on into the next cell
    const auto& g = Font8x8Glyph(static_cast<unsigned char>(c));
    // Bit 0 is the rightmost column; left empty, it keeps a one-pixel gap between neighbouring
    // cells.
    for (int row = 0; row < 8; ++row) EXPECT_EQ(g[row] & 1, 0) << "code " << c << " row " << row;
  }
}

TEST(Font8x8, DescendersUseRowSeven) {
  for (char c : std::string("gjpqy,;")) {
    EXPECT_NE(Font8x8Glyph(static_cast<unsigned char>(c))[7], 0) << c;
  }
  // These are the lower-case letters without g, j, p, q and y, so the two loops together cover the
  // alphabet.
  for (char c : std::string("abcdefhiklmnorstuvwxz")) {
    const auto& g = Font8x8Glyph(static_cast<unsigned char>(c));
    EXPECT_NE(g[6], 0) << c;
    EXPECT_EQ(g[7], 0) << c;
  }
}

TEST(Font8x8, BlanksAreEmptyAndEveryOtherCodeIsVisible) {
  EXPECT_TRUE(Blank(Font8x8Glyph(' ')));
  EXPECT_TRUE(Blank(Font8x8Glyph(160)));  // no-break space
  for (int c = 0; c < 256; ++c) {
    if (c == 32 || c == 160) continue;
    EXPECT_FALSE(Blank(Font8x8Glyph(static_cast<unsigned char>(c)))) << "code " << c;
  }
}

TEST(Font8x8, DistinctGlyphsForLookAlikes) {
  const std::string chars = "0O1lI5S8B:;.,x";
  for (std::size_t i = 0; i < chars.size(); ++i)
    for (std::size_t j = i + 1; j < chars.size(); ++j)
      EXPECT_NE(Font8x8Glyph(static_cast<unsigned char>(chars[i])),
                Font8x8Glyph(static_cast<unsigned char>(chars[j])))
          << chars[i] << " " << chars[j];
}

// Starts from an empty vector, because SmallTextStrokes appends.
std::vector<TextSegment> Strokes(std::string_view text, int size) {
  std::vector<TextSegment> out;
  SmallTextStrokes(text, size, out);
  return out;
}

// Order and direction count as well as position, and different lengths compare unequal.
bool SameSegments(const std::vector<TextSegment>& a, const std::vector<TextSegment>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TextSegment& s, const TextSegment& t) {
                      return s.x1 == t.x1 && s.y1 == t.y1 && s.x2 == t.x2 && s.y2 == t.y2;
                    });
}

// The height is 7 pixels for every 4 units of size, and sizes below 1 are treated as 1.
TEST(SmallFont, HeightIsSevenAtTheNaturalSize) {
  EXPECT_EQ(SmallTextHeight(4), 7);
  EXPECT_EQ(SmallTextHeight(8), 14);
  EXPECT_EQ(SmallTextHeight(12), 21);
  EXPECT_EQ(SmallTextHeight(0), SmallTextHeight(1));
  EXPECT_EQ(SmallTextHeight(-3), SmallTextHeight(1));
}

// The scale is size / 12, applied to the summed width. Two digits of 20 units each would measure 7
// and 7 at size 4, but 40 * 4 / 12 = 13.3 gives 13 together.
TEST(SmallFont, WidthsArePlausibleAndAdditive) {
  const int one = SmallTextWidth("1", 4);
  const int ten = SmallTextWidth("10", 4);
  EXPECT_GE(one, 5);
  EXPECT_LE(one, 8);
  // Rounded once at the end, so at size 4 the sum may differ by one pixel ...
  EXPECT_LE(std::abs(ten - (one + SmallTextWidth("0", 4))), 1);
  // ... while at size 12 (one pixel per Hershey unit) it is exact.
  EXPECT_EQ(SmallTextWidth("10", 12), SmallTextWidth("1", 12) + SmallTextWidth("0", 12));
  // The text is 40 units wide, so size 8 gives 26.67 and only 27 lies within the tolerance.
  EXPECT_NEAR(SmallTextWidth("10", 8), 2.0 * 40 * 4 / 12.0, 0.5);
  EXPECT_GT(SmallTextWidth("x10", 4), ten);
  EXPECT_GT(SmallTextWidth(" ", 4), 0);
  EXPECT_EQ(SmallTextWidth("", 4), 0);
  EXPECT_EQ(SmallTextWidth("10", 0), SmallTextWidth("10", 1));
}

TEST(SmallFont, DigitOneStandsSevenPixelsTallOnTheBaseline) {
  const auto segments = Strokes("1", 4);
  ASSERT_FALSE(segments.empty());
  // Top may start at 0 because strokes rise into negative y; the other three start outside the
  // expected range, so their final values come from real strokes.
  int top = 0, bottom = -100, left = 100, right = -100;
  for (const auto& s : segments) {
    top = std::min({top, s.y1, s.y2});
    bottom = std::max({bottom, s.y1, s.y2});
    left = std::min({left, s.x1, s.x2});
    right = std::max({right, s.x1, s.x2});
  }
  EXPECT_EQ(top, -7);
  EXPECT_EQ(bottom, 0);
  EXPECT_GE(left, 0);
  EXPECT_LE(right, SmallTextWidth("1", 4));

  // Twice the size, twice the height.
  int top8 = 0;
  for (const auto& s : Strokes("1", 8)) top8 = std::min({top8, s.y1, s.y2});
  EXPECT_EQ(top8, -14);
}

TEST(SmallFont, StrokesAppendAndAdvance) {
  const auto x10 = Strokes("x10", 4);
  EXPECT_FALSE(x10.empty());
  // A space moves the pen on but draws nothing, so its width is positive and its stroke list
  // empty.
  EXPECT_TRUE(Strokes(" ", 4).empty());
  // The "0" of "x10" lies to the right of the "1".
  int maxX = 0;
  for (const auto& s : x10) maxX = std::max({maxX, s.x1, s.x2});
  EXPECT_GT(maxX, SmallTextWidth("x1", 4));
  // Appends to what is already there.
  std::vector<TextSegment> out;
  SmallTextStrokes("1", 4, out);
  const std::size_t n = out.size();
  // The second call repeats the same segments at the same place, so the count doubles exactly;
  // clearing the vector first would leave n.
  SmallTextStrokes("1", 4, out);
  EXPECT_EQ(out.size(), 2 * n);
}

TEST(SmallFont, UnknownCharactersAreDrawnAsQuestionMarks) {
  const auto question = Strokes("?", 4);
  ASSERT_FALSE(question.empty());
  EXPECT_TRUE(SameSegments(Strokes("\x01", 4), question));
  EXPECT_TRUE(SameSegments(Strokes("\x7f", 4), question));
  // Where char is signed this code is negative, so it also covers characters that cannot index a
  // table directly.
  EXPECT_TRUE(SameSegments(Strokes("\xe9", 4), question));
  EXPECT_EQ(SmallTextWidth("\xe9", 4), SmallTextWidth("?", 4));
}

}  // namespace
