#pragma once
// Pop-up boxes drawn over whatever the screen shows; each puts back what it covered.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

// The screen under a box. The image is freed however the box ends, also when closing the window
// ends the program from inside the caller's work while a wait box stands.
struct SavedArea {
  std::unique_ptr<std::uint8_t[]> image;
  std::uint16_t imageSize = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};

SavedArea OpenWaitBox(std::string_view caption);
void CloseWaitBox(SavedArea& area);
void ShowErrorBox(std::string_view message);
std::string AskText(std::string_view prompt);  // exactly 48 characters
// The entry box pads what was typed with blanks; a file name typed there ends before them.
std::string TrimTrailingBlanks(std::string text);
std::string EditLine(int x, int y, std::size_t maxLength, int textColour, int eraseColour);

// Pops one key, an extended key (0 and its code) counting as one.
void ReadOneKey();

}  // namespace shell
