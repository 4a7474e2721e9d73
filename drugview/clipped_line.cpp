#include "drugview/clipped_line.hpp"

#include <algorithm>
#include <cstdlib>

namespace drugview {

namespace {

// The dotted style: 1100110011001100, first pixel first.
constexpr unsigned kDottedPattern = 0xCCCC;

// The smallest n in [0, last + 1] for which `pred` holds; `pred` must be false up to some n and
// true from there on.
template <class Pred>
long FirstTrue(long last, Pred pred) {
  long lo = 0, hi = last + 1;
  while (lo < hi) {
    const long mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The steps n in [0, last] at which a coordinate that moves monotonically with n lies within
// [low, high]: [first, end).
template <class Coordinate>
void StepsWithin(long last, bool rising, int low, int high, Coordinate at, long& first, long& end) {
  if (rising) {
    first = FirstTrue(last, [&](long n) { return at(n) >= low; });
    end = FirstTrue(last, [&](long n) { return at(n) > high; });
  } else {
    first = FirstTrue(last, [&](long n) { return at(n) <= high; });
    end = FirstTrue(last, [&](long n) { return at(n) < low; });
  }
}

}  // namespace

void DrawClippedLine(int x1, int y1, int x2, int y2, platform::LineStyle style) {
  // The walk of the classic all-octant line: at step n the major coordinate has moved n pixels
  // and the minor one floor((2 * minor * n + major) / (2 * major)), for n = 0 .. major.
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const long major = std::max(dx, dy);
  const long minor = std::min(dx, dy);
  auto minorSteps = [&](long n) { return major == 0 ? 0 : (2 * minor * n + major) / (2 * major); };
  auto xAt = [&](long n) { return x1 + sx * (xMajor ? n : minorSteps(n)); };
  auto yAt = [&](long n) { return y1 + sy * (xMajor ? minorSteps(n) : n); };

  long xFirst = 0, xEnd = 0, yFirst = 0, yEnd = 0;
  StepsWithin(major, sx > 0, 0, platform::kScreenWidth - 1, xAt, xFirst, xEnd);
  StepsWithin(major, sy > 0, 0, platform::kScreenHeight - 1, yAt, yFirst, yEnd);
  const int colour = platform::GetColour();
  for (long n = std::max(xFirst, yFirst); n < std::min(xEnd, yEnd); ++n) {
    if (style == platform::LineStyle::Dotted && ((kDottedPattern >> (15 - (n & 15))) & 1) == 0)
      continue;
    platform::PutPixel(static_cast<int>(xAt(n)), static_cast<int>(yAt(n)), colour);
  }
}

}  // namespace drugview
