#pragma once
// Running a whole program on the scripted backend, in a working directory of its own.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/headless/headless.hpp"

namespace testsupport {

// A fresh temporary working directory, made current for the life of the object.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& relative, std::string_view bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Sets a file's modification time to `seconds` after the epoch (the scan orders by it).
  void SetTime(const std::string& relative, long seconds) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Sets up the scripted backend and the allocation counter for a new run.
void ResetHost();

int RunDrugData();
int RunVsData();

// Screen reading.
std::uint8_t Pixel(int x, int y);
// Count of pixels of `colour` in the inclusive rectangle.
int CountColour(int left, int top, int right, int bottom, int colour);
// Whether every pixel of the rectangle has `colour`.
bool AllColour(int left, int top, int right, int bottom, int colour);
// A copy of the screen, for before/after comparisons.
std::string ScreenCopy();
// "" when the two copies are equal, else where and how they first differ.
std::string ScreenDiff(const std::string& a, const std::string& b);

// Script helpers: a click with the pointer at (x, y), then the pointer left there.
inline void ClickAt(int x, int y) {
  platform::headless::Click(x, y);
}

// Where the main loop's commands are on screen.
constexpr int kMainRowY[4] = {0, 52, 66, 80};  // a y inside main panel rows 1..3
inline void ClickMain(int row) {
  ClickAt(60, kMainRowY[row]);
}
inline void ClickRecording(int line) {
  ClickAt(153, 44 + 14 * (line - 1));
}  // line 1..18
inline void ClickNextPage() {
  ClickAt(60, 278);
}
inline void ClickPreviousPage() {
  ClickAt(60, 292);
}
inline void ClickOutputData() {
  ClickAt(60, 222);
}
// The check square of list cell (column 1 or 3, row 1..15).
inline void ClickListCell(int column, int row) {
  ClickAt(column == 1 ? 153 : 437, 48 + 12 * (row - 1));
}
void TypeLine(std::string_view text);  // the text and Enter

// Whether `screen` (a ScreenCopy) shows the error box with `message`, its text exactly as the
// box writes it.
bool ErrorBoxShows(const std::string& screen, const std::string& message);

}  // namespace testsupport
