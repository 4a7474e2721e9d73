/*
 * Draws pop-up boxes over the graphics screen and reads keys for them. Each box hides the pointer,
 * saves the pixels it will cover, draws itself, and puts the pixels back when it closes. The error
 * and text boxes do all this in one call, while the wait box stays up between its open and close
 * calls, with the saved area held by the caller in between. Hiding the pointer first keeps its
 * image out of the saved pixels.
 */
#include "shell/dialogs.hpp"

#include <algorithm>

#include "platform/alloc.hpp"
#include "platform/graphics.hpp"
#include "platform/host.hpp"
#include "shell/colours.hpp"
#include "shell/regions.hpp"

namespace shell {
namespace {

constexpr std::size_t kMaxMessage = 255;
constexpr std::size_t kEntryLength = 48;

struct BoxRect {
  int left, top, right, bottom;
};

// Message boxes are centred on x 320, 41 pixels high, with their text 5 pixels inside.
BoxRect MessageBoxRect(int w) {
  // With w = 120 this gives 255 to 385, and the text drawn from 320 - 60 = 260 sits 5 pixels
  // inside the left edge.
  return {315 - w / 2, 150, w / 2 + 325, 190};
}

// Takes a buffer and saves the rectangle into it. Without memory nothing is saved, and
// RestoreArea then leaves the screen as it is rather than copy from a missing buffer.
SavedArea SaveArea(const BoxRect& r) {
  SavedArea area;
  area.x = static_cast<std::int16_t>(r.left);
  area.y = static_cast<std::int16_t>(r.top);
  const std::size_t size = platform::ImageSize(r.left, r.top, r.right, r.bottom);
  area.image.reset(platform::AllocateArray<std::uint8_t>(size));
  if (area.image != nullptr) {
    area.imageSize = static_cast<std::uint16_t>(size);
    platform::GetImage(r.left, r.top, r.right, r.bottom, area.image.get());
  }
  return area;
}

void RestoreArea(SavedArea& area) {
  if (area.image != nullptr) platform::PutImage(area.x, area.y, area.image.get());
  area.image.reset();
  area.imageSize = 0;
}

void DrawMessageBox(const BoxRect& r, std::string_view first, std::string_view second, int w) {
  platform::SetFillColour(colours[2]);
  platform::Bar(r.left, r.top, r.right, r.bottom);
  platform::SetColour(colours[1]);
  platform::Rectangle(r.left, r.top, r.right, r.bottom);
  platform::OutTextXY(320 - w / 2, 164, first);
  platform::OutTextXY(320 - w / 2, 182, second);
}

}  // namespace

void ReadOneKey() {
  if (platform::ReadKey() == 0) platform::ReadKey();
}

SavedArea OpenWaitBox(std::string_view caption) {
  HidePointer();
  int w = platform::TextWidth(caption);
  if (w < 120) w = 120;
  const BoxRect r = MessageBoxRect(w);
  SavedArea area = SaveArea(r);
  DrawMessageBox(r, "Please Wait ...", caption, w);
  ShowPointer();
  return area;
}

void CloseWaitBox(SavedArea& area) {
  HidePointer();
  RestoreArea(area);
  ShowPointer();
}

void ShowErrorBox(std::string_view message) {
  HidePointer();
  platform::SetTextStyle(platform::Font::Default, 1);
  platform::SetTextJustify(platform::HJust::Left, platform::VJust::Bottom);
  std::string first = "Error : ";
  first += message;
  // The limit covers the 8-character prefix too, so at most 247 characters of the message are
  // shown.
  if (first.size() > kMaxMessage) first.resize(kMaxMessage);
  const std::string_view second = "Press any key to continue";
  const int w = std::max(platform::TextWidth(first), platform::TextWidth(second));
  const BoxRect r = MessageBoxRect(w);
  SavedArea area = SaveArea(r);
  DrawMessageBox(r, first, second, w);
  // The first key closes the box; the loop behind it drops keys already waiting, so that they do
  // not act on what comes next.
  ReadOneKey();
  while (platform::KeyWaiting()) ReadOneKey();
  RestoreArea(area);
  ShowPointer();
}

std::string AskText(std::string_view prompt) {
  HidePointer();
  SavedArea area = SaveArea({100, 150, 510, 190});
  platform::SetFillColour(colours[4]);
  platform::Bar(100, 150, 510, 190);
  platform::SetColour(colours[3]);
  platform::Rectangle(100, 150, 510, 171);
  platform::SetColour(colours[1]);
  platform::OutTextXY(305 - platform::TextWidth(prompt) / 2, 167, prompt);
  platform::SetColour(colours[3]);
  platform::Rectangle(100, 172, 510, 190);
  platform::OutTextXY(102, 186, "->");
  platform::Rectangle(100, 150, 510, 190);
  std::string text = EditLine(120, 186, kEntryLength, colours[3], colours[4]);
  RestoreArea(area);
  ShowPointer();
  return text;
}

// Echoes typed keys at (x, y) until Enter and returns the text padded with blanks to maxLength;
// characters beyond that length are ignored.
std::string EditLine(int x, int y, std::size_t maxLength, int textColour, int eraseColour) {
  std::string text;
  platform::SetColour(textColour);
  platform::SetFillColour(eraseColour);
  for (;;) {
    const int key = platform::ReadKey();
    if (key == 0) {
      // The second half of an extended key must be taken here, or it would be handled as a key of
      // its own.
      platform::ReadKey();
      continue;
    }
    if (key == 13) break;
    if (key == 8) {
      if (text.empty()) continue;
      const int h = platform::TextHeight("M");
      // Measured before the last character goes, so the bar wipes that character as well.
      const int w = platform::TextWidth(text);
      text.pop_back();
      platform::Bar(x, y - h, x + w, y);
      platform::OutTextXY(x, y, text);
      continue;
    }
    if (text.size() < maxLength) {
      text += static_cast<char>(key);
      platform::OutTextXY(x, y, text);
    }
  }
  text.resize(std::max(text.size(), maxLength), ' ');
  return text;
}

std::string TrimTrailingBlanks(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  // Text of blanks alone, or none, gives npos and so an empty string.
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace shell
