#include "platform/headless/headless.hpp"

#include <deque>
#include <stdexcept>

#include "platform/graphics.hpp"

namespace platform {
void ResetPointerCount();

namespace {

struct HeadlessState {
  std::deque<headless::Step> script;
  std::deque<int> keys;
  PointerState pointer;
  bool displayAvailable = true;
  int initError = 0;
  std::string initErrorText;
  bool graphicsOn = false;
  std::string title;
  long delayTotal = 0;
  CloseHandler closeHandler = nullptr;
  std::function<void()> keyHook;
  std::function<void(int)> delayHook;
};

HeadlessState hs;

// The handler is expected not to return; the throw covers one that does, as well as a missing one,
// so control never goes back to the caller.
[[noreturn]] void ScriptEnded() {
  if (hs.closeHandler != nullptr) hs.closeHandler();
  throw std::runtime_error("headless script ended without a close handler");
}

// Moves key steps at the front of the script into the keyboard buffer.
void TakeLeadingKeys() {
  // Stops at the first pointer step or check, so a key queued behind one stays invisible to
  // KeyWaiting until a blocking read has passed it.
  while (!hs.script.empty() && hs.script.front().isKey) {
    hs.keys.push_back(hs.script.front().key);
    hs.script.pop_front();
  }
}

}  // namespace

int DetectGraphics() {
  return hs.displayAvailable ? kDriverVga : kDriverNone;
}

std::string NoDisplayReason() {
  return hs.displayAvailable ? "" : "no display found: the script has none";
}

int InitGraphics(const std::string& windowTitle) {
  if (hs.initError != 0) return hs.initError;
  hs.graphicsOn = true;
  hs.title = windowTitle;
  ResetGraphicsState();
  return 0;
}

std::string GraphicsErrorText(int) {
  return hs.initErrorText;
}
bool GraphicsActive() {
  return hs.graphicsOn;
}
void CloseGraphics() {
  hs.graphicsOn = false;
}
void SetWindowTitle(const std::string& title) {
  if (hs.graphicsOn) hs.title = title;
}

PointerState PointerRead() {
  for (;;) {
    TakeLeadingKeys();
    if (hs.script.empty()) ScriptEnded();
    // Copied before the pop, which destroys the queued step; the check may then add steps or reset
    // the script while it runs.
    const headless::Step step = hs.script.front();
    hs.script.pop_front();
    if (step.check) {
      step.check();
      continue;
    }
    if (!step.isKey) {
      hs.pointer = step.pointer;
      return hs.pointer;
    }
  }
}

bool KeyWaiting() {
  TakeLeadingKeys();
  return !hs.keys.empty();
}

int ReadKey() {
  // Runs once per call, before any key is taken, so an extended key triggers it twice.
  if (hs.keyHook) hs.keyHook();
  for (;;) {
    TakeLeadingKeys();
    if (!hs.keys.empty()) break;
    // Pointer steps that come before the next key are moves made while the program waited.
    if (hs.script.empty()) ScriptEnded();
    const headless::Step step = hs.script.front();
    hs.script.pop_front();
    if (step.check)
      step.check();
    else
      hs.pointer = step.pointer;
  }
  const int key = hs.keys.front();
  // An extended key takes two reads: 0x13B gives 0 and leaves 0x3B in the buffer, which the next
  // call returns.
  if (key >= 0x100) {
    hs.keys.front() = key - 0x100;
    return 0;
  }
  hs.keys.pop_front();
  return key;
}

void Delay(int milliseconds) {
  // The hook runs first, so a DelayTotal read inside it does not yet include this delay.
  if (hs.delayHook) hs.delayHook(milliseconds);
  hs.delayTotal += milliseconds;
}

void SetCloseHandler(CloseHandler handler) {
  hs.closeHandler = handler;
}

namespace headless {

void Reset() {
  // Only the close handler survives; hooks, unread keys and the title go.
  const CloseHandler handler = hs.closeHandler;
  hs = HeadlessState{};
  hs.closeHandler = handler;
  ResetPointerCount();
}

void SetDisplay(bool available, int initError, std::string initErrorText) {
  hs.displayAvailable = available;
  hs.initError = initError;
  hs.initErrorText = std::move(initErrorText);
}

void Poll(int x, int y, int buttons, int times) {
  for (int i = 0; i < times; ++i) {
    Step s;
    s.pointer = {buttons, x, y};
    hs.script.push_back(s);
  }
}

void Click(int x, int y, int buttons) {
  Poll(x, y, 0);
  Poll(x, y, buttons);
  Poll(x, y, 0);
}

void Key(int code) {
  Step s;
  s.isKey = true;
  // The mask keeps a plain key below 0x100, where ReadKey would take it for an extended one.
  s.key = code & 0xFF;
  hs.script.push_back(s);
}

void ExtendedKey(int code) {
  Step s;
  s.isKey = true;
  s.key = 0x100 + (code & 0xFF);
  hs.script.push_back(s);
}

// ReadKey runs a check it meets as well; KeyWaiting does not get past one.
void Check(std::function<void()> check) {
  Step s;
  s.check = std::move(check);
  hs.script.push_back(s);
}

void Type(std::string_view text) {
  for (char c : text) Key(static_cast<unsigned char>(c));
}

std::size_t StepsLeft() {
  // Keys already moved to the keyboard buffer no longer count, even if unread.
  return hs.script.size();
}
long DelayTotal() {
  return hs.delayTotal;
}
const std::string& WindowTitle() {
  return hs.title;
}

void OnKeyRead(std::function<void()> hook) {
  hs.keyHook = std::move(hook);
}
void OnDelay(std::function<void(int)> hook) {
  hs.delayHook = std::move(hook);
}
void CloseWindow() {
  if (hs.closeHandler != nullptr) hs.closeHandler();
}

}  // namespace headless
}  // namespace platform
