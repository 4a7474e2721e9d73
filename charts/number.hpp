#pragma once
// The chart's and the page's small number texts, all made by the recording library's number
// texts so that no digit depends on the C library.
#include <cstdint>
#include <string>

#include "recording/number_text.hpp"

namespace charts {

using recording::IntegerText;
// v with `decimals` digits after the point.
std::string FixedText(double v, int decimals);
// v to a tenth, without a ".0" when it is whole: SVG coordinates.
void AppendCoordinate(recording::Text& out, double v);
// "h:mm:ss" of a count of seconds from the recording's start (0 below zero).
std::string ClockText(long long seconds);
// The stroked font's scale for text `size` pixels high from baseline to cap: its units to pixels.
double HersheyScale(double size);

}  // namespace charts
