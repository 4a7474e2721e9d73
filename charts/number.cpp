/*
 * Turns numbers into short chart texts and gives the stroked font's scale.
 */
#include "charts/number.hpp"

#include <algorithm>
#include <cmath>

#include "recording/vital_sign_table.hpp"

namespace charts {

std::string FixedText(double v, int decimals) {
  recording::Text t;
  t.Fixed(v, 0, decimals);
  return t.String();
}

void AppendCoordinate(recording::Text& out, double v) {
  // Rounding to whole tenths first means -0.04 gives "0", without a minus. The sign is written
  // apart because -0.5 has a whole part of 0, which would lose it.
  const long long tenths = std::llround(v * 10);
  if (tenths < 0) out.Append('-');
  const long long magnitude = tenths < 0 ? -tenths : tenths;
  out.Integer(magnitude / 10, 0);
  if (magnitude % 10 != 0) {
    out.Append('.');
    out.Append(static_cast<char>('0' + magnitude % 10));
  }
}

std::string ClockText(long long seconds) {
  // Clamped before the cast, which would otherwise wrap 70000 to 4464.
  const std::string clock =
      recording::FormatClock(static_cast<std::uint16_t>(std::clamp<long long>(seconds, 0, 65535)));
  return clock.substr(clock.find_first_not_of(' '));
}

double HersheyScale(double size) {
  // A digit of the simplex font stands 21 units; a sans-serif digit about 0.72 of its size.
  return size * 0.72 / 21;
}

}  // namespace charts
