#pragma once
// Indexed PNG images, for the screen captures and the figures: 4 bits per pixel as palette
// indices, compressed with zlib.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

// The compression level the pictures are written at; a caller may ask for 1 (fastest) to 9
// (smallest).
extern const int kPngLevel;

// Width x height colour indices (0..15, row-major) as the bytes of an indexed PNG with the given
// palette (0xRRGGBB per index), for a caller that stores them itself. Indices above 15 keep only
// their low four bits. Empty for an empty image, no pixels, or no memory for the compression.
std::string EncodePng(const std::uint8_t* indices, int width, int height,
                      const std::array<std::uint32_t, 16>& palette, int level = kPngLevel);
// The same image written to a file; false when it is refused as above or cannot be written.
bool WritePng(const std::string& path, const std::uint8_t* indices, int width, int height,
              const std::array<std::uint32_t, 16>& palette);

}  // namespace platform
