/*
 * Gives tests a throwaway working directory, runs whole programs inside the test's process on the
 * headless platform, and reads the result from the screen's pixels. The pixels, the input script
 * and the allocation counter are shared by the whole process, so ResetHost puts them back between
 * runs. Screen copies are plain strings with one byte per pixel, row by row, which lets two
 * moments be compared after the screen has moved on.
 */
#include "tests/support/scenario.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "drugview/drugdata_program.hpp"
#include "platform/alloc.hpp"
#include "platform/graphics.hpp"
#include "shell/frame.hpp"
#include "vsexport/vsdata_program.hpp"

namespace testsupport {

WorkDir::WorkDir() : previous_(std::filesystem::current_path()) {
  std::random_device rd;
  // create_directory gives false when the name is taken, and another is drawn; other failures
  // throw and end the loop.
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("review-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
  std::filesystem::current_path(path_);
}

WorkDir::~WorkDir() {
  // The error_code overloads keep a failed clean-up from throwing out of the destructor. The old
  // directory is made current first, so the process is not left inside a deleted one.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void WorkDir::Write(const std::string& relative, std::string_view bytes) const {
  const std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string WorkDir::Read(const std::string& relative) const {
  // A missing file reads as an empty string; Exists tells the two apart.
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WorkDir::Exists(const std::string& relative) const {
  return std::filesystem::exists(path_ / relative);
}

void WorkDir::SetTime(const std::string& relative, long seconds) const {
  // The first entry is the access time, the second the modification time.
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, (path_ / relative).c_str(), times, 0);
}

void ResetHost() {
  platform::headless::Reset();
  platform::FailAllocationsFrom(0);
  platform::TheScreen().pixels.fill(0);
}

int RunDrugData() {
  return shell::RunProgram(drugview::DrugDataProgram());
}
int RunVsData() {
  return shell::RunProgram(vsexport::VsDataProgram());
}

std::uint8_t Pixel(int x, int y) {
  return platform::GetPixel(x, y);
}

int CountColour(int left, int top, int right, int bottom, int colour) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += Pixel(x, y) == colour;
  return n;
}

bool AllColour(int left, int top, int right, int bottom, int colour) {
  // The bounds are inclusive: 10..12 by 5..6 is 6 pixels.
  return CountColour(left, top, right, bottom, colour) == (right - left + 1) * (bottom - top + 1);
}

std::string ScreenCopy() {
  const auto& p = platform::TheScreen().pixels;
  return std::string(p.begin(), p.end());
}

std::string ScreenDiff(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return "sizes differ";
  int differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The count rises only where the bytes differ, and the first such index is kept.
    if (a[i] != b[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return "";
  // The screen is 640 wide, so index 1283 is reported as (3, 2).
  return std::to_string(differing) + " pixels differ, the first at (" +
         std::to_string(first % 640) + ", " + std::to_string(first / 640) +
         "): " + std::to_string(static_cast<unsigned char>(a[first])) + " vs " +
         std::to_string(static_cast<unsigned char>(b[first]));
}

void TypeLine(std::string_view text) {
  platform::headless::Type(text);
  platform::headless::Key(13);
}

bool ErrorBoxShows(const std::string& screen, const std::string& message) {
  // The copy is loaded into the live screen so that the drawing calls can work on it; whatever the
  // screen showed before is lost to the caller.
  std::copy(screen.begin(), screen.end(), platform::TheScreen().pixels.begin());
  const std::string first = "Error : " + message;
  // The box is at least 25 characters of 8 pixels wide. "Out of memory!" makes 22 with its prefix,
  // so w is 200 and the edges are 215 and 425.
  const int w = 8 * static_cast<int>(std::max<std::size_t>(first.size(), 25));
  const int left = 315 - w / 2, right = w / 2 + 325;
  if (Pixel(left, 170) != 14 || Pixel(right, 170) != 14 || Pixel(left - 1, 170) == 14 ||
      Pixel(left + 1, 170) != 5)
    return false;
  // Draw the text again over a clean strip and compare.
  platform::SetFillColour(5);
  platform::Bar(left + 1, 157, right - 1, 164);
  platform::SetColour(14);
  platform::OutTextXY(320 - w / 2, 164, first);
  return ScreenCopy() == screen;
}

}  // namespace testsupport
