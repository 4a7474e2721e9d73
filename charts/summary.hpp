#pragma once
// What a debrief wants to know of one vital sign over a recording: where it started, its lowest
// and highest values and when, its median, and how long it stayed outside a range.
#include <cmath>
#include <limits>
#include <vector>

namespace charts {

// A value below `low` or above `high` is outside; NaN: no bound on that side.
struct Range {
  double low = std::numeric_limits<double>::quiet_NaN();
  double high = std::numeric_limits<double>::quiet_NaN();
  bool Any() const { return !std::isnan(low) || !std::isnan(high); }
  bool Outside(double v) const { return v < low || v > high; }
};

struct SignStats {
  bool any = false;  // false: no value at all; the rest is meaningless
  double first = 0;
  double min = 0, max = 0;
  double minSeconds = 0, maxSeconds = 0;  // the first time each was reached
  double median = 0;                      // of an even count, the mean of the middle two
  double outsideSeconds = 0;
};

// `seconds` ascending, one per value; NaN values are passed over. Each value holds until the
// next sample; the last one for as long as the sample before it did, so that a recording of
// one sample outside the range still counts no time.
SignStats Summarise(const std::vector<double>& seconds, const std::vector<double>& values,
                    const Range& range);

}  // namespace charts
