#pragma once
// A line walked only where it meets the screen. The plot's curves can reach far beyond the
// screen (a stored value is bounded by nothing but the single range), and walking such a line
// pixel by pixel would take most of a millisecond for each segment.
#include "platform/graphics.hpp"

namespace drugview {

// Sets exactly the pixels that platform::Line would set from (x1, y1) to (x2, y2) in the current
// colour with the given style, dots counted from the first end, and leaves the pen where it was.
void DrawClippedLine(int x1, int y1, int x2, int y2, platform::LineStyle style);

}  // namespace drugview
