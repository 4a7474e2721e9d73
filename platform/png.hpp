#pragma once
// Screen captures as PNG files: the image is stored with 4 bits per pixel as palette indices,
// compressed with zlib.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

// Writes width x height colour indices (0..15, row-major) as an indexed PNG with the given
// palette (0xRRGGBB per index). Returns false when the file cannot be written.
// Indices above 15 keep only their low four bits; an empty image, no pixels or no memory for
// the compression gives false.
// The same file as bytes, for a caller that stores it itself; empty when refused as above.
std::string EncodePng(const std::uint8_t* indices, int width, int height,
                      const std::array<std::uint32_t, 16>& palette);
bool WritePng(const std::string& path, const std::uint8_t* indices, int width, int height,
              const std::array<std::uint32_t, 16>& palette);

}  // namespace platform
