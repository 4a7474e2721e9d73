// A line's points left out where a straight piece passes within a fifth of a pixel of them:
// the quick way keeps exactly the points that testing every point passed over, for every piece
// tried, keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "charts/chart.hpp"

namespace {

using charts::Point;

// The plain way: each piece tried is tested against every point it passes over.
std::vector<Point> PlainStraightened(const std::vector<Point>& in) {
  const auto off = [](Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
  };
  if (in.size() < 3) return in;
  std::vector<Point> out{in.front()};
  std::size_t a = 0;
  while (a + 1 < in.size()) {
    std::size_t c = a + 1;
    while (c + 1 < in.size() && c - a < 64) {
      bool straight = true;
      for (std::size_t k = a + 1; k <= c && straight; ++k)
        straight = off(in[k], in[a], in[c + 1]) <= 0.2;
      if (!straight) break;
      ++c;
    }
    out.push_back(in[c]);
    a = c;
  }
  return out;
}

void ExpectSameAsPlain(const std::vector<Point>& line, const std::string& what) {
  const std::vector<Point> quick = charts::Straightened(line), plain = PlainStraightened(line);
  ASSERT_EQ(quick.size(), plain.size()) << what;
  for (std::size_t i = 0; i < quick.size(); ++i) {
    // Bit for bit, NaN included: the same points of the input.
    ASSERT_TRUE((quick[i].x == plain[i].x || (std::isnan(quick[i].x) && std::isnan(plain[i].x))) &&
                (quick[i].y == plain[i].y || (std::isnan(quick[i].y) && std::isnan(plain[i].y))))
        << what << ": point " << i;
  }
}

// A line over `n` pixel columns' worth of samples, as LayOut hands it over: x in the plot,
// ascending, `perColumn` samples to a pixel.
template <typename Value>
std::vector<Point> Sampled(int n, double perColumn, Value value) {
  std::vector<Point> line;
  for (int i = 0; i < n; ++i) {
    const double x = 66 + i / perColumn;
    line.push_back({x, value(i, x)});
  }
  return line;
}

TEST(Straightened, KeepsThePointsThatTestingEachPointKeeps) {
  std::mt19937_64 random(26);
  std::normal_distribution<double> noise(0, 1);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    const double perColumn = std::vector<double>{0.3, 1, 1.1, 2, 8, 60}[round % 6];
    const double scale = 10 + 300 * unit(random);
    // A drug's concentration: rises and decays smoothly, the case the quick way is for.
    const double rate = 0.001 + 0.02 * unit(random);
    ExpectSameAsPlain(Sampled(1500, perColumn,
                              [&](int i, double) {
                                return 400 - scale * (1 - std::exp(-rate * i)) *
                                                 std::exp(-rate * 0.1 * i);
                              }),
                      "curve " + std::to_string(round));
    // A sign that wanders with noise of about a pixel and steps now and then.
    double v = 300;
    ExpectSameAsPlain(Sampled(1500, perColumn,
                              [&](int, double) {
                                v += noise(random) * (unit(random) < 0.01 ? 40 : 0.5);
                                return v;
                              }),
                      "wander " + std::to_string(round));
    // A wave whose bends lie near the tolerance, where rounding could tip a test either way.
    const double amplitude = 0.1 + 0.3 * unit(random), period = 20 + 200 * unit(random);
    ExpectSameAsPlain(
        Sampled(1500, perColumn,
                [&](int, double x) { return 200 + amplitude * std::sin(x / period * 6.283); }),
        "wave " + std::to_string(round));
    // Level stretches and vertical steps, several points to a column: a recording of whole
    // numbers drawn over a long window.
    double level = 250;
    ExpectSameAsPlain(Sampled(3000, perColumn * 4,
                              [&](int i, double) {
                                if (i % 37 == 0) level += std::round(noise(random) * 3);
                                return level;
                              }),
                      "levels " + std::to_string(round));
    // Points anywhere.
    std::vector<Point> scatter;
    double x = 0;
    for (int i = 0; i < 400; ++i) {
      x += unit(random) < 0.2 ? 0 : unit(random) * 3;
      scatter.push_back({x, unit(random) * (round % 2 == 0 ? 2 : 800)});
    }
    ExpectSameAsPlain(scatter, "scatter " + std::to_string(round));
  }
}

TEST(Straightened, OddLinesToo) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    const char* what;
    std::vector<Point> line;
  } cases[] = {
      {"empty", {}},
      {"two points", {{0, 0}, {1, 1}}},
      {"one place", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
      {"exactly at the tolerance", {{0, 0}, {5, 0.2}, {10, 0}, {15, -0.2}, {20, 0}}},
      {"just beyond it",
       {{0, 0}, {5, std::nextafter(0.2, 1.0)}, {10, 0}, {15, -0.2000000001}, {20, 0}}},
      {"back in time", {{0, 0}, {10, 0}, {5, 0.1}, {20, 0}, {30, 0.1}, {25, 0}}},
      {"straight up and on", {{0, 0}, {0, 50}, {0.1, 50.1}, {20, 50}, {40, 50}}},
      {"far outside the picture", {{0, 0}, {1e5, 1}, {2e5, 0}, {3e9, 5}, {4e9, 0}, {5e9, 1}}},
      {"not numbers", {{0, 0}, {1, nan}, {2, 0}, {3, inf}, {4, 0}, {nan, 0}, {6, 0}}},
  };
  for (const auto& c : cases) ExpectSameAsPlain(c.line, c.what);
  // A long straight line takes a point every 64.
  std::vector<Point> straight;
  for (int i = 0; i <= 640; ++i) straight.push_back({i * 1.5, 100 + i * 0.25});
  EXPECT_EQ(charts::Straightened(straight).size(), 11u);
  ExpectSameAsPlain(straight, "straight");
}

}  // namespace
