#pragma once
// Starting a built program in its own window on the test display and driving it with xdotool.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_read.hpp"

namespace testsupport {

class RunningProgram {
 public:
  // Starts the program (a path from the environment variable `envName`) in `workDir`.
  RunningProgram(const char* envName, const std::string& workDir);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool HasWindow() const { return !window_.empty(); }
  // Pointer to screen pixel (x, y): the window is sized to 640 x 350, one screen pixel each.
  void MoveTo(int x, int y);
  void Click(int x, int y);
  void Key(const std::string& keysym);
  void Type(const std::string& text);
  std::string Title() const;
  // Sets the window's size, as a user dragging its edge does.
  void Resize(int width, int height);
  // The least size the window asks the window manager for; false when it asks for none.
  bool MinimumSize(int& width, int& height) const;
  // What the window shows now, 0xRRGGBB row by row; false when it cannot be read.
  bool WindowPixels(std::vector<std::uint32_t>& pixels, int& width, int& height) const;
  // Asks the window to close, as a window manager's close button does.
  void CloseWindow();
  // Presses F12 and reads the capture it writes; false when none appears.
  bool Capture(PngImage& image);
  // Clicks at (x, y) and presses F12 straight after, to catch what stands only for a moment.
  bool ClickAndCapture(int x, int y, PngImage& image);
  // Waits for the program to end; gives its exit code, or -1 after the timeout.
  int WaitForExit(int seconds = 20);
  void Settle(int milliseconds = 300);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  std::string workDir_;
  std::string name_;
  std::string window_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
  int captures_ = 0;
  bool CaptureAfter(const std::string& xdotoolArguments, PngImage& image);
};

std::string ProgramPath(const char* envName);
// Runs a shell command; gives its standard output.
std::string Shell(const std::string& command);
int PixelAt(const PngImage& image, int x, int y);
// The pixels of the colour in the rectangle, corners included.
int CountIn(const PngImage& image, int left, int top, int right, int bottom, int colour);

}  // namespace testsupport
