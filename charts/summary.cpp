/*
 * Takes the extremes and the time outside in one pass over the samples, keeping the non-NaN values
 * in a scratch vector that is then partly sorted for the median.
 */
#include "charts/summary.hpp"

#include <algorithm>

namespace charts {

SignStats Summarise(const std::vector<double>& seconds, const std::vector<double>& values,
                    const Range& range) {
  SignStats s;
  const std::size_t n = std::min(seconds.size(), values.size());
  std::vector<double> finite;
  finite.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (std::isnan(v)) continue;
    if (!s.any) {
      s.any = true;
      s.first = s.min = s.max = v;
      s.minSeconds = s.maxSeconds = seconds[i];
    } else {
      // Strict comparisons keep the time of the first of equal extremes.
      if (v < s.min) {
        s.min = v;
        s.minSeconds = seconds[i];
      }
      if (v > s.max) {
        s.max = v;
        s.maxSeconds = seconds[i];
      }
    }
    finite.push_back(v);
    if (range.Outside(v)) {
      // With samples at 0, 10 and 30 s, the values count for 10, 20 and again 20 s. The next
      // sample ends the span even if its value is NaN.
      const double held = i + 1 < n ? seconds[i + 1] - seconds[i]
                          : i > 0   ? seconds[i] - seconds[i - 1]
                                    : 0;
      s.outsideSeconds += std::max(0.0, held);
    }
  }
  if (!finite.empty()) {
    const std::size_t mid = finite.size() / 2;
    std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(mid),
                     finite.end());
    s.median = finite[mid];
    // nth_element leaves nothing larger before `mid`, so the lower middle value is the largest
    // there: 1, 2, 3, 4 give (2 + 3) / 2 = 2.5.
    if (finite.size() % 2 == 0) {
      const double below =
          *std::max_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(mid));
      s.median = (below + s.median) / 2;
    }
  }
  return s;
}

}  // namespace charts
