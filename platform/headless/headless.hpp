#pragma once
// The scripted backend the tests link instead of a window: pointer polls and keys come from a
// script, and the screen is read back from the screen array. When the script runs out the
// window "closes", so every scenario ends.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.hpp"

namespace platform::headless {

struct Step {
  bool isKey = false;
  PointerState pointer;
  int key = 0;                  // a character code, or 0x100 + code for an extended key
  std::function<void()> check;  // when set, run when the program reaches this step
};

void Reset();  // empty script, display available, pointer at 0,0 with no button
void SetDisplay(bool available, int initError = 0, std::string initErrorText = "");
void Poll(int x, int y, int buttons = 0, int times = 1);
void Click(int x, int y, int buttons = 1);  // press and release at one place
void Key(int code);
void ExtendedKey(int code);
void Type(std::string_view text);  // one key per byte
// Runs `check` when the program next reads the pointer after the steps before it: a look at
// the screen or the state between two moves of a scenario.
void Check(std::function<void()> check);
std::size_t StepsLeft();
long DelayTotal();                 // milliseconds waited since Reset
const std::string& WindowTitle();  // as the program last set it
// Called each time the program starts to read a key, so a test can look at a box while it waits.
void OnKeyRead(std::function<void()> hook);
// Called at each delay, with its length.
void OnDelay(std::function<void(int)> hook);
// The user closes the window now (from a hook or a check): the program ends from where it is.
void CloseWindow();

}  // namespace platform::headless
