#pragma once
// Reads back the PNG files the programs write, so tests can check captures pixel by pixel.
// Only indexed colour (4 or 8 bits, at most 16 palette entries, no interlace) held in stored
// deflate blocks is understood; anything else, including any damage, makes ReadPng fail.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PngImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;        // row-major, one palette index per pixel
  std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB; entries the file lacks stay 0
};

// False, with `out` unspecified, when the file is missing, damaged or not of the kind above.
bool ReadPng(const std::string& path, PngImage& out);

}  // namespace testsupport
