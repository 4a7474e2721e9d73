#pragma once
// The small stroked font: the Hershey simplex Roman font (from the hershey-fonts-data package),
// scaled so that size 4 is its natural size on the 640 x 350 screen.
#include <string_view>
#include <vector>

namespace platform {

struct TextSegment {
  int x1, y1, x2, y2;
};

// Size 4 is the font's natural size: scale = size / 12.0 of the Hershey units, so a digit stands
// 7 pixels high. Sizes <= 0 are treated as 1.

// Sum of the scaled advances (right - left), rounded once at the end (std::lround of the total).
int SmallTextWidth(std::string_view text, int size);

// lround(21 * size / 12.0): 7 at size 4.
int SmallTextHeight(int size);

// Appends the strokes of `text` as line segments in pixels. Origin (0,0) is the left end of the
// baseline; y grows downwards, so the cap top is at about y = -7 at size 4 and descenders are
// positive. Each point: x = lround((penX + hx - left) * scale), y = lround((hy - 9) * scale)
// where penX is the running sum of advances in Hershey units. A single-point stroke gives a
// zero-length segment. Characters outside 32..126 are drawn as '?'.
void SmallTextStrokes(std::string_view text, int size, std::vector<TextSegment>& out);

}  // namespace platform
