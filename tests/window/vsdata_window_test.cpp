// vsdata in a real window on a sample recording: load it, tick vital signs in both columns,
// write the table, and compare it with one computed here from the recorder file's own bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Number texts written out by hand, so that the expectation shares nothing with the program.
std::string Digits(unsigned long long v) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
  return text;
}

std::string Right(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string Integer(int v, std::size_t width) {
  const std::string magnitude =
      Digits(static_cast<unsigned long long>(v < 0 ? -static_cast<long long>(v) : v));
  return Right(v < 0 ? "-" + magnitude : magnitude, width);
}

// A float with one or two decimals: scaled exactly in long double, halves away from zero.
std::string Real(float v, int decimals, std::size_t width) {
  const long double scaled = std::fabs(static_cast<long double>(v)) * (decimals == 1 ? 10 : 100);
  std::string digits = Digits(static_cast<unsigned long long>(std::floor(scaled + 0.5L)));
  while (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, 1, '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return Right(v < 0 ? "-" + digits : digits, width);
}

std::int16_t I16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) |
                                   (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

float F32(const std::string& b, std::size_t at) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The table for Heart Rate, ABP, CVP, C.O., pH and Temperature, from the file's samples.
std::string ExpectedTable(const std::string& file) {
  std::string table = std::string(" time   ") + "  Hr  " + "     ABP    " + "  CVP  " + "  CO  " +
                      "  pH  " + "  TEMP  " + "\r\n";
  table += std::string("hr:mn:sc") + "  bpm " + "sys/dia/mean" + "  mmHg " + " l/min" + "      " +
           "  deg C " + "\r\n";
  std::size_t at = 207;
  while (at + 2 < file.size()) {
    if (file[at] != 1) {
      at += 3 + static_cast<std::uint8_t>(file[at + 2]);
      continue;
    }
    if (file[at + 1] != 0 || at + 69 > file.size()) break;
    const std::string s = file.substr(at + 2, 67);
    at += 69;
    const unsigned t = static_cast<std::uint16_t>(I16(s, 0));
    auto two = [](unsigned v) { return v < 10 ? "0" + Digits(v) : Digits(v); };
    std::string line =
        Right(Digits(t / 3600), 2) + ":" + two(t % 3600 / 60) + ":" + two(t % 60) + " ";
    line += Integer(I16(s, 2), 3) + "   ";
    line +=
        Pad(Integer(I16(s, 4), 3) + " " + Integer(I16(s, 6), 1) + " " + Integer(I16(s, 8), 1), 12);
    line += Integer(I16(s, 10), 2) + "     ";
    line += Real(F32(s, 20), 1, 4) + "  ";
    line += Real(F32(s, 49), 2, 4) + "  ";
    line += Real(F32(s, 63), 1, 3) + "     ";
    table += line + "\r\n";
  }
  return table;
}

class VsDataWindowTest : public ::testing::Test {
 protected:
  WorkDir dir;
};

TEST_F(VsDataWindowTest, TicksInBothColumnsAndWritesTheTable) {
  const std::string makeSamples = ProgramPath("MAKE_SAMPLES");
  ASSERT_FALSE(makeSamples.empty());
  Shell("'" + makeSamples + "' '" + dir.path().string() + "'");
  if (!fs::exists(dir.path() / "config.asc")) {
    std::ofstream(dir.path() / "config.asc", std::ios::binary) << "MONITOR COLOR\r\n";
  }
  // The recording to use stands first in the list: the newest file.
  fs::path recording;
  for (const auto& e : fs::directory_iterator(dir.path() / "Recorder"))
    if (e.path().filename().string()[0] == 'R' || e.path().filename().string()[0] == 'r')
      if (recording.empty() || e.path().filename() < recording.filename()) recording = e.path();
  ASSERT_FALSE(recording.empty()) << "no sample recording was made";
  fs::last_write_time(recording, fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string bytes = ReadAll(recording);
  ASSERT_GT(bytes.size(), 207u + 69u);

  RunningProgram program("VSDATA", dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.Click(60, 52);   // Load File
  program.Click(153, 44);  // the first recording
  program.Settle(1000);
  program.Click(60, 66);  // Vital Signs
  for (auto [x, row] : {std::pair{153, 1}, {153, 2}, {153, 4}, {153, 6}, {437, 1}, {437, 5}})
    program.Click(x, 48 + 12 * (row - 1));
  program.MoveTo(400, 330);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));
  EXPECT_EQ(PixelAt(screen, 140, 20), 15);  // the panel's frame
  EXPECT_EQ(PixelAt(screen, 600, 230), 15);
  EXPECT_EQ(PixelAt(screen, 10, 190), 15);  // the options panel is up

  program.Click(60, 222);  // Output Data
  program.Type("vitals.txt");
  program.Key("Return");
  program.Settle(1000);
  program.Click(60, 80);  // Exit Program
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(ReadAll(dir.path() / "vitals.txt"), ExpectedTable(bytes));
}

}  // namespace
