#include "tests/window/window_harness.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string ProgramPath(const char* envName) {
  const char* path = std::getenv(envName);
  if (path == nullptr) throw std::runtime_error(std::string("set ") + envName);
  return path;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int PixelAt(const PngImage& image, int x, int y) {
  return image.indices[static_cast<std::size_t>(y) * image.width + x];
}

int CountIn(const PngImage& image, int left, int top, int right, int bottom, int colour) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += PixelAt(image, x, y) == colour;
  return n;
}

RunningProgram::RunningProgram(const char* envName, const std::string& workDir)
    : workDir_(workDir) {
  const std::string path = ProgramPath(envName);
  name_ = std::filesystem::path(path).filename().string();
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(127);
    if (std::freopen("stdout.log", "w", stdout) == nullptr ||
        std::freopen("stderr.log", "w", stderr) == nullptr)
      _exit(127);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The window is found by its title and its owner's process. It is waited for up to a minute,
  // or until the program ends: on a machine busy with other builds a window can take many
  // seconds to come, and only its not coming at all is a failure.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (window_.empty() && std::chrono::steady_clock::now() < until) {
    window_ = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^" +
                    name_ + "$' 2>/dev/null | head -n 1");
    if (!window_.empty()) break;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (window_.empty()) return;
  Shell("xdotool windowsize --sync " + window_ + " 640 350 2>/dev/null");
  Shell("xdotool windowmove --sync " + window_ + " 0 0 2>/dev/null");
  Shell("xdotool windowfocus --sync " + window_ + " 2>/dev/null");
  Settle(500);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && exitCode_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void RunningProgram::Settle(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunningProgram::MoveTo(int x, int y) {
  Shell("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
        std::to_string(y));
  Settle(150);
}

void RunningProgram::Click(int x, int y) {
  MoveTo(x, y);
  Shell("xdotool click 1");
  Settle(250);
}

void RunningProgram::Key(const std::string& keysym) {
  Shell("xdotool windowfocus --sync " + window_ + " 2>/dev/null; xdotool key " + keysym);
  Settle(150);
}

void RunningProgram::Type(const std::string& text) {
  Shell("xdotool windowfocus --sync " + window_ + " 2>/dev/null; xdotool type --delay 30 '" + text +
        "'");
  Settle(200);
}

void RunningProgram::Resize(int width, int height) {
  Shell("xdotool windowsize --sync " + window_ + " " + std::to_string(width) + " " +
        std::to_string(height) + " 2>/dev/null");
  Settle(500);
}

bool RunningProgram::MinimumSize(int& width, int& height) const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSizeHints hints{};
  long supplied = 0;
  const bool ok = XGetWMNormalHints(display, std::stoul(window_), &hints, &supplied) != 0 &&
                  (hints.flags & PMinSize) != 0;
  if (ok) {
    width = hints.min_width;
    height = hints.min_height;
  }
  XCloseDisplay(display);
  return ok;
}

bool RunningProgram::WindowPixels(std::vector<std::uint32_t>& pixels, int& width,
                                  int& height) const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = std::stoul(window_);
  XWindowAttributes attributes{};
  bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
  XImage* image = ok ? XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)
                     : nullptr;
  ok = image != nullptr;
  if (ok) {
    width = attributes.width;
    height = attributes.height;
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)] =
            static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return ok;
}

std::string RunningProgram::Title() const {
  return Shell("xdotool getwindowname " + window_ + " 2>/dev/null");
}

void RunningProgram::CloseWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window_);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

bool RunningProgram::Capture(PngImage& image) {
  return CaptureAfter("", image);
}

bool RunningProgram::ClickAndCapture(int x, int y, PngImage& image) {
  MoveTo(x, y);
  return CaptureAfter("click 1", image);
}

bool RunningProgram::CaptureAfter(const std::string& xdotoolArguments, PngImage& image) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-%03d.png", name_.c_str(), ++captures_);
  const std::string path = workDir_ + "/" + name;
  Shell("xdotool windowfocus --sync " + window_ + " 2>/dev/null; xdotool " + xdotoolArguments +
        " key F12");
  for (int i = 0; i < 50; ++i) {
    if (std::filesystem::exists(path)) {
      Settle(100);
      if (ReadPng(path, image)) return true;
    }
    Settle(100);
  }
  return false;
}

int RunningProgram::WaitForExit(int seconds) {
  if (exitCode_ >= 0) return exitCode_;  // it ended while its window was looked for
  for (int i = 0; i < seconds * 10; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    Settle(100);
  }
  return -1;
}

std::string RunningProgram::Stdout() const {
  std::ifstream in(workDir_ + "/stdout.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunningProgram::Stderr() const {
  std::ifstream in(workDir_ + "/stderr.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testsupport
