// Lines in pixels: the quick ways of drawing a straight piece (a hairline along a row or a
// column as its run of pixels, a wide pen without a test of bounds for each pixel, the count of
// dots from the plain root) colour exactly the pixels that placing each dot in turn does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "charts/chart.hpp"
#include "charts/raster.hpp"

namespace {

using charts::Point;

// The plain way: a round pen placed every third of a pixel along each piece.
void PlainSegment(std::vector<std::uint8_t>& pixels, int w, int h, Point a, Point b, double width,
                  std::uint8_t colour) {
  const auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<std::size_t>(y * w + x)] = colour;
  };
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length < 1e6)) return;
  const int steps = std::max(1, static_cast<int>(std::ceil(length * 3)));
  for (int k = 0; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
    if (!(x > -1e6 && x < 1e6 && y > -1e6 && y < 1e6)) continue;
    if (width <= 1.2) {
      put(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
      continue;
    }
    const double r = width / 2;
    for (int j = static_cast<int>(std::floor(y - r)); j <= static_cast<int>(std::floor(y + r)); ++j)
      for (int i = static_cast<int>(std::floor(x - r)); i <= static_cast<int>(std::floor(x + r));
           ++i) {
        const double dx = i + 0.5 - x, dy = j + 0.5 - y;
        if (dx * dx + dy * dy <= r * r + 0.25) put(i, j);
      }
  }
}

TEST(RasterLines, EveryPieceColoursThePixelsItsDotsFallIn) {
  constexpr int kW = 64, kH = 48;
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> across(-8, kW + 8), down(-8, kH + 8), unit(0, 1);
  for (int round = 0; round < 300; ++round) {
    charts::Scene scene;
    scene.width = kW;
    scene.height = kH;
    std::vector<std::uint8_t> plain(kW * kH, charts::kWhite);
    for (int n = 0; n < 12; ++n) {
      charts::Shape path;
      path.kind = charts::Shape::Kind::Path;
      path.colour = static_cast<std::uint8_t>(charts::kFirstLineColour + n % charts::kStyleCount);
      path.width = std::vector<double>{0.8, 1, 1.6, 2.5}[static_cast<std::size_t>(n % 4)];
      // Along a row, along a column, anywhere; now and then of a length in whole thirds, where
      // the count of dots turns on the last bit of the length.
      Point a{std::round(across(random) * 10) / 10, std::round(down(random) * 10) / 10};
      Point b{across(random), down(random)};
      if (n % 3 == 0) b.x = a.x;
      if (n % 3 == 1) b.y = a.y;
      if (round % 5 == 0) b = {a.x + 1.0 / 3 * std::round(unit(random) * 60), a.y};
      path.runs = {{a, b}};
      scene.shapes.push_back(path);
      PlainSegment(plain, kW, kH, a, b, path.width, path.colour);
    }
    const charts::Raster r = charts::Rasterise(scene);
    ASSERT_EQ(r.pixels, plain) << "round " << round;
  }
}

TEST(RasterLines, PiecesAtTheEdgesAndBeyond) {
  constexpr int kW = 40, kH = 30;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Point a, b;
    double width;
  } cases[] = {{{-5, 10.5}, {60, 10.5}, 1},
               {{10.5, -5}, {10.5, 60}, 1},
               {{0, 0}, {0, 0}, 1},
               {{39.99, 0}, {39.99, 29.99}, 0.8},
               {{-0.01, 3}, {-0.01, 20}, 1},
               {{3, 29.5}, {3, 40}, 1},
               {{5, 5}, {5, 2e6}, 1},
               {{-2e6, 7}, {20, 7}, 1},
               {{5, -inf}, {5, 10}, 1},
               {{0.5, 0.5}, {39.5, 29.5}, 1.6},
               {{-1, 15}, {41, 15.25}, 1.6},
               {{20, -0.7}, {20, 30.7}, 1.6},
               {{1e5, 1e5}, {1e5 + 1, 1e5}, 1},
               {{12.3, 4.7}, {12.3, 4.7}, 1.6}};
  for (const auto& c : cases) {
    charts::Scene scene;
    scene.width = kW;
    scene.height = kH;
    charts::Shape path;
    path.kind = charts::Shape::Kind::Path;
    path.colour = charts::kBlack;
    path.width = c.width;
    path.runs = {{c.a, c.b}};
    scene.shapes.push_back(path);
    std::vector<std::uint8_t> plain(kW * kH, charts::kWhite);
    PlainSegment(plain, kW, kH, c.a, c.b, c.width, charts::kBlack);
    EXPECT_EQ(charts::Rasterise(scene).pixels, plain)
        << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
  }
}

}  // namespace
