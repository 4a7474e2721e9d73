#pragma once
// What a host backend (a real window, or the scripted one the tests use) provides: graphics
// start-up, the pointer driver, the keyboard and the delay. Exactly one backend is linked.
#include <string>

namespace platform {

// Adapter detection: kDriverVga when a display can be had, kDriverNone otherwise.
constexpr int kDriverNone = 0;
constexpr int kDriverEga = 3;
constexpr int kDriverVga = 9;
int DetectGraphics();
// Why the last DetectGraphics found no display, as one line for the user; empty when it found one.
std::string NoDisplayReason();

// Starts graphics mode; gives 0 on success, else an error code whose text GraphicsErrorText gives.
int InitGraphics(const std::string& windowTitle);
std::string GraphicsErrorText(int code);
bool GraphicsActive();
// The window's title from now on; the name given to InitGraphics stays the stem of captures.
void SetWindowTitle(const std::string& title);
void CloseGraphics();  // does nothing when graphics mode is not on

// Pointer driver: show/hide nest as on the classic driver (visible while the count is 0).
void PointerShow();
void PointerHide();
bool PointerVisible();
struct PointerState {
  int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int x = 0;        // 0..639
  int y = 0;        // 0..349
};
// Blocks, without using the processor, only when nothing can have changed since the last read.
PointerState PointerRead();

// Keyboard. An extended key reads as 0 followed by its code.
bool KeyWaiting();
int ReadKey();  // waits for a key

void Delay(int milliseconds);

// Called when the user closes the window; the program ends from wherever it is.
using CloseHandler = void (*)();
void SetCloseHandler(CloseHandler handler);

}  // namespace platform
