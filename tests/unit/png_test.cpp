/*
 * Writes palette images through platform::WritePng into temporary files and reads them back with
 * testsupport::ReadPng, so that most checks are a round trip through both. Pattern and Noise make
 * the pixels, one index per byte, and the fixture hands out file paths and deletes those files
 * after the test. Where a round trip could hide an error shared by writer and reader, the raw
 * bytes are compared with values fixed by the PNG format. The last tests cover refused arguments
 * and damaged files.
 */
#include "platform/png.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/png_read.hpp"

namespace {

const std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Row by row, one index a byte, kept to 0..15 by the modulo so that a round trip returns it
// unchanged. The divisions shift the pattern along the rows and columns: x = 13, y = 5 gives 91 +
// 15 + 1 + 1 = 108, and 108 % 16 = 12.
std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((x * 7 + y * 3 + x / 13 + y / 5) % 16);
  return pixels;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with the first n bytes; n must not exceed bytes.size(). The stream is a
// temporary, so the file is closed before the function returns and can be read at once.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t n) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

// Widened before the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed
// int. The bytes 00 00 02 80 give 2 * 256 + 128 = 640.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

class PngTest : public ::testing::Test {
 protected:
  // Unique per test and process, so test runs in parallel do not share files.
  std::string TempPath(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ::testing::TempDir() + "png_" + info->name() + "_" + tag + "_" +
                       std::to_string(getpid()) + ".png";
    // Noted before the file exists, so it is removed even when the test stops early. For a path
    // that was never written, std::remove just fails and the result is ignored.
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& path : made_) std::remove(path.c_str());
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(PngTest, ScreenRoundTripAndChunkLayout) {
  const std::string path = TempPath("screen");
  const auto pixels = Pattern(640, 350);
  ASSERT_TRUE(platform::WritePng(path, pixels.data(), 640, 350, kPalette));

  testsupport::PngImage image;
  ASSERT_TRUE(testsupport::ReadPng(path, image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 350);
  EXPECT_EQ(image.palette, kPalette);
  EXPECT_EQ(image.indices, pixels);

  const auto bytes = FileBytes(path);
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature 8, IHDR 25 (length 4, type 4, data 13, CRC 4) and IEND 12. A shorter file ends the
  // test here, before the fixed offsets below would run past its end.
  ASSERT_GE(bytes.size(), 8u + 25u + 12u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
  // IHDR first: 640 x 350, 4-bit palette indices, no interlace.
  EXPECT_EQ(BigEndian32(&bytes[8]), 13u);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  // The IHDR data starts at 16, after signature, length and type: width at 16, height at 20, bit
  // depth at 24, colour type at 25 (3 means palette) and interlace at 28.
  EXPECT_EQ(BigEndian32(&bytes[16]), 640u);
  EXPECT_EQ(BigEndian32(&bytes[20]), 350u);
  EXPECT_EQ(bytes[24], 4);
  EXPECT_EQ(bytes[25], 3);
  EXPECT_EQ(bytes[28], 0);
  // The empty IEND chunk has a fixed, well-known CRC: a check of the CRC itself.
  const std::vector<std::uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend.begin(), iend.end(), bytes.end() - 12));
}

// Pixels that do not compress, so that the stream is as long as the rows.
std::vector<std::uint8_t> Noise(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  // The seed is fixed so that every run gets the same image. It must not be zero: shifts and XORs
  // would keep a zero state at zero.
  std::uint32_t state = 2463534242u;
  for (auto& pixel : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top four bits give an index from 0 to 15.
    pixel = static_cast<std::uint8_t>(state >> 28);
  }
  return pixels;
}

// Odd widths share a byte with padding; the noisy image's stream crosses the IDAT chunk split.
TEST_F(PngTest, SizesAroundPackingAndChunkLimits) {
  // At two pixels a byte, widths 1, 3 and 641 leave half a byte over. 8 x 13108 makes rows of 4
  // bytes plus the filter byte, 65540 bytes in all, just over 65535; 2048 x 1100 makes 1025 * 1100
  // = 1127500.
  const std::pair<int, int> sizes[] = {{1, 1},   {3, 2},     {641, 1},
                                       {1, 350}, {8, 13108}, {2048, 1100}};
  for (auto [w, h] : sizes) {
    const std::string path = TempPath(std::to_string(w) + "x" + std::to_string(h));
    const auto pixels = w == 2048 ? Noise(w, h) : Pattern(w, h);
    ASSERT_TRUE(platform::WritePng(path, pixels.data(), w, h, kPalette)) << w << "x" << h;
    testsupport::PngImage image;
    ASSERT_TRUE(testsupport::ReadPng(path, image)) << w << "x" << h;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.indices, pixels) << w << "x" << h;
  }
}

// A screen is mostly flat colour: its capture must come out small, not as the 112 KB of its
// packed rows.
TEST_F(PngTest, ScreenCapturesAreCompressed) {
  const std::string path = TempPath("flat");
  std::vector<std::uint8_t> pixels(640 * 350, 1);
  // Cells of 40 by 25 pixels alternate between 7 and 15 inside a border of 1. At y = 20, x = 30
  // gives 0 + 0, even, so 7; x = 40 gives 1 + 0, odd, so 15.
  for (int y = 20; y < 330; ++y)
    for (int x = 30; x < 610; ++x) pixels[y * 640 + x] = (x / 40 + y / 25) % 2 == 0 ? 7 : 15;
  ASSERT_TRUE(platform::WritePng(path, pixels.data(), 640, 350, kPalette));
  EXPECT_LT(FileBytes(path).size(), 4000u);
  testsupport::PngImage image;
  ASSERT_TRUE(testsupport::ReadPng(path, image));
  EXPECT_EQ(image.indices, pixels);
}

TEST_F(PngTest, HighBitsOfIndicesAreIgnored) {
  const std::string path = TempPath("high");
  // The low four bits count: 0x1F gives 15, 0xF0 gives 0 and 0x23 gives 3. A high bit let through
  // would spill into the neighbour sharing the byte.
  const std::uint8_t pixels[] = {0x1F, 0xF0, 0x23};
  ASSERT_TRUE(platform::WritePng(path, pixels, 3, 1, kPalette));
  testsupport::PngImage image;
  ASSERT_TRUE(testsupport::ReadPng(path, image));
  EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{15, 0, 3}));
}

TEST_F(PngTest, WriterRefusesWhatItCannotWrite) {
  const auto pixels = Pattern(4, 4);
  // Not taken from TempPath, since nothing is created there to clean up.
  const std::string missingDir = ::testing::TempDir() + "no_such_dir_png/x.png";
  EXPECT_FALSE(platform::WritePng(missingDir, pixels.data(), 4, 4, kPalette));
  const std::string path = TempPath("bad");
  EXPECT_FALSE(platform::WritePng(path, nullptr, 4, 4, kPalette));
  EXPECT_FALSE(platform::WritePng(path, pixels.data(), 0, 4, kPalette));
  EXPECT_FALSE(platform::WritePng(path, pixels.data(), 4, -1, kPalette));
}

// Every byte of the file is covered by the signature, a length or a CRC, so any single damaged
// byte and any truncation must be refused, and refused without a crash.
TEST_F(PngTest, ReaderRefusesAnyDamage) {
  const std::string good = TempPath("good"), bad = TempPath("damaged");
  // A tiny image, because the loops below write and read a file twice for every byte of it.
  const auto pixels = Pattern(5, 3);
  ASSERT_TRUE(platform::WritePng(good, pixels.data(), 5, 3, kPalette));
  const auto bytes = FileBytes(good);
  testsupport::PngImage image;
  EXPECT_FALSE(testsupport::ReadPng(TempPath("missing"), image));

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto damaged = bytes;
    // Flipping one bit guarantees that the byte differs from the good one, whatever its value.
    damaged[i] ^= 0x10;
    WriteBytes(bad, damaged, damaged.size());
    EXPECT_FALSE(testsupport::ReadPng(bad, image)) << "byte " << i;
  }
  // Runs from the empty file to one byte short; the whole file is left out because it is valid.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    WriteBytes(bad, bytes, n);
    EXPECT_FALSE(testsupport::ReadPng(bad, image)) << "first " << n << " bytes";
  }
}

}  // namespace
