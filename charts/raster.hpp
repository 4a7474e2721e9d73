#pragma once
// A laid-out chart drawn into pixels of the chart's palette, and as a PNG file. The project's
// own drawing: straight lines of a width, dashes, filled boxes and the stroked font.
#include <cstdint>
#include <string>
#include <vector>

#include "charts/chart.hpp"

namespace charts {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // palette indices, row by row
  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

Raster Rasterise(const Scene& scene);
// The PNG file of the scene; empty when the picture is too large to make.
std::string PngFile(const Scene& scene);

}  // namespace charts
