/*
 * Decodes an indexed PNG strictly, from its signature to its last byte, into one palette index per
 * pixel. ReadPng loads the whole file, then walks the chunks, checking each length and CRC before
 * using the contents. Flags carried from chunk to chunk enforce the order: header, palette, one
 * unbroken run of data, end. The data chunks are joined into a single stream, which is inflated
 * and cut into rows once the end chunk has been seen. The first broken rule returns false, by
 * which time the output may be partly filled.
 */
#include "tests/support/png_read.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace testsupport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With sides of at most 16,384, an 8-bit image inflates to at most 16,384 * 16,385 bytes, so this
// size and that of a 64 MiB file both fit the 32-bit counts zlib takes.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;
constexpr std::uint32_t kMaxSide = 1u << 14;

bool ReadWholeFile(const std::string& path, Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Tested after the append, so the vector can pass the limit by at most one buffer before the
    // loop stops.
    if (bytes.size() > kMaxFileSize) ok = false;
    if (n < sizeof buffer || !ok) break;
  }
  // A short read means either end of file or an error; ferror tells them apart.
  if (std::ferror(f) != 0) ok = false;
  std::fclose(f);
  return ok;
}

// Bit by bit, deliberately unlike a table-driven writer, so the two check each other.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    c ^= data[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  // The bytes are widened before shifting because a value of 0x80 or more shifted by 24 would
  // overflow an int. Bytes 00 00 01 02 give 258.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// The data of a whole zlib stream, which must hold exactly `size` bytes and end with the
// stream; false for anything else, a damaged stream or trailing bytes included.
bool Inflate(const Bytes& stream, std::size_t size, Bytes& out) {
  out.assign(size + 1, 0);  // one byte more, to see data beyond what the header allows
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  // Data one byte too long fills the spare byte, so total_out is then size + 1 and the test fails.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == size;
  inflateEnd(&z);
  out.resize(size);
  return whole;
}

}  // namespace

bool ReadPng(const std::string& path, PngImage& out) {
  Bytes file;
  if (!ReadWholeFile(path, file)) return false;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;

  std::uint32_t width = 0, height = 0, depth = 0;
  std::size_t paletteSize = 0;
  bool seenHeader = false, seenPalette = false, seenEnd = false, inData = false, dataDone = false;
  Bytes stream;
  std::size_t pos = 8;
  while (!seenEnd) {
    // pos never passes the file's size, so the subtraction cannot wrap. The 12 bytes are the
    // length, type and CRC that even an empty chunk has.
    if (file.size() - pos < 12) return false;
    const std::uint32_t length = BigEndian32(file.data() + pos);
    if (length > file.size() - pos - 12) return false;
    const std::uint8_t* typeAndData = file.data() + pos + 4;
    // The CRC covers the type and the data but not the length, which is why the length is bounded
    // first.
    if (Crc32(typeAndData, 4 + std::size_t{length}) != BigEndian32(typeAndData + 4 + length))
      return false;
    const std::string_view type(reinterpret_cast<const char*>(typeAndData), 4);
    const std::uint8_t* data = typeAndData + 4;
    pos += 12 + std::size_t{length};

    if (!seenHeader && type != "IHDR") return false;
    // Another chunk type closes the run of data, and an IDAT after that is refused.
    if (inData && type != "IDAT") {
      inData = false;
      dataDone = true;
    }
    if (type == "IHDR") {
      if (seenHeader || length != 13) return false;
      seenHeader = true;
      width = BigEndian32(data);
      height = BigEndian32(data + 4);
      depth = data[8];
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
      if ((depth != 4 && depth != 8) || data[9] != 3 || data[10] != 0 || data[11] != 0 ||
          data[12] != 0)
        return false;
    } else if (type == "PLTE") {
      if (seenPalette || !stream.empty() || dataDone || length == 0 || length % 3 != 0 ||
          length / 3 > 16)
        return false;
      seenPalette = true;
      paletteSize = length / 3;
      out.palette.fill(0);
      for (std::size_t i = 0; i < paletteSize; ++i)
        out.palette[i] = (std::uint32_t{data[3 * i]} << 16) |
                         (std::uint32_t{data[3 * i + 1]} << 8) | data[3 * i + 2];
    } else if (type == "IDAT") {
      if (!seenPalette || dataDone) return false;
      inData = true;
      stream.insert(stream.end(), data, data + length);
    } else if (type == "IEND") {
      if (length != 0) return false;
      seenEnd = true;
    } else if ((type[0] & 0x20) == 0) {
      return false;  // an unknown chunk that decoders must understand
    }
  }
  if (pos != file.size() || stream.empty()) return false;

  // Two pixels share a byte at depth 4, and an odd width leaves half a byte over: width 5 takes 3
  // bytes. Each row also has a filter byte in front, hence the + 1 in the sizes.
  const std::size_t rowBytes = depth == 4 ? (width + 1) / 2 : width;
  Bytes raw;
  if (!Inflate(stream, std::size_t{height} * (rowBytes + 1), raw)) return false;

  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.indices.assign(std::size_t{width} * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = raw.data() + y * (rowBytes + 1);
    if (row[0] != 0) return false;  // only unfiltered rows are written
    for (std::size_t x = 0; x < width; ++x) {
      // The left pixel of a pair is in the high half: 0x3A gives 3 for an even x and 10 for the
      // odd x after it.
      const std::uint8_t index =
          depth == 4 ? ((row[1 + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F) : row[1 + x];
      // Keeps lookups of a decoded index within the colours the file supplied.
      if (index >= paletteSize) return false;
      out.indices[y * width + x] = index;
    }
  }
  return true;
}

}  // namespace testsupport
