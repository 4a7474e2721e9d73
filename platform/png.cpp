#include "platform/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace platform {

const int kPngLevel = 6;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// CRC-32 of a chunk's type and data, as every chunk carries it.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(Bytes& file, std::string_view type, const Bytes& data) {
  PutBigEndian32(file, static_cast<std::uint32_t>(data.size()));
  const std::size_t crcStart = file.size();
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), data.begin(), data.end());
  PutBigEndian32(file, Crc32(file.data() + crcStart, file.size() - crcStart));
}

// The rows as one zlib stream. Screens and charts are large areas of one colour, so even a fast
// setting shrinks a capture from about 112 KB to a few KB.
bool Deflate(const Bytes& raw, Bytes& out, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  out.resize(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
    return false;
  out.resize(size);
  return true;
}

}  // namespace

std::string EncodePng(const std::uint8_t* indices, int width, int height,
                      const std::array<std::uint32_t, 16>& palette, int level) {
  if (indices == nullptr || width <= 0 || height <= 0) return {};
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t rowBytes = (w + 1) / 2;
  // Captures are screen-sized; refusing absurd sizes keeps the whole file in memory cheaply.
  constexpr std::size_t kMaxRaw = std::size_t{1} << 30;
  if (h > kMaxRaw / (rowBytes + 1)) return {};

  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  Bytes header;
  PutBigEndian32(header, static_cast<std::uint32_t>(width));
  PutBigEndian32(header, static_cast<std::uint32_t>(height));
  header.push_back(4);  // bit depth
  header.push_back(3);  // colour type: palette indices
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method 0
  header.push_back(0);  // no interlace
  PutChunk(file, "IHDR", header);

  Bytes colours;
  for (std::uint32_t rgb : palette) {
    colours.push_back(static_cast<std::uint8_t>(rgb >> 16));
    colours.push_back(static_cast<std::uint8_t>(rgb >> 8));
    colours.push_back(static_cast<std::uint8_t>(rgb));
  }
  PutChunk(file, "PLTE", colours);

  // Each row: filter type 0 (none), then two pixels a byte, the left one in the high nibble.
  Bytes raw;
  raw.reserve(h * (rowBytes + 1));
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = indices + y * w;
    raw.push_back(0);
    for (std::size_t x = 0; x < w; x += 2) {
      const auto high = static_cast<std::uint8_t>((row[x] & 0x0F) << 4);
      const std::uint8_t low = x + 1 < w ? row[x + 1] & 0x0F : 0;
      raw.push_back(static_cast<std::uint8_t>(high | low));
    }
  }
  // Several moderate IDAT chunks rather than one huge one; decoders join them.
  constexpr std::size_t kMaxChunk = std::size_t{1} << 20;
  Bytes stream;
  if (!Deflate(raw, stream, std::clamp(level, 1, 9))) return {};
  for (std::size_t pos = 0; pos < stream.size(); pos += kMaxChunk) {
    const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(pos);
    PutChunk(file, "IDAT",
             Bytes(begin,
                   begin + static_cast<std::ptrdiff_t>(std::min(kMaxChunk, stream.size() - pos))));
  }
  PutChunk(file, "IEND", {});
  return std::string(file.begin(), file.end());
}

bool WritePng(const std::string& path, const std::uint8_t* indices, int width, int height,
              const std::array<std::uint32_t, 16>& palette) {
  const std::string file = EncodePng(indices, width, height, palette);
  if (file.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  const bool closed = std::fclose(f) == 0;
  if (!(written && closed)) std::remove(path.c_str());
  return written && closed;
}

}  // namespace platform
