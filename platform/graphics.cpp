#include "platform/graphics.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/font8x8.hpp"
#include "platform/font_small.hpp"

namespace platform {
namespace {

struct DrawingState {
  int colour = 15;
  int fillColour = 15;
  int background = 0;
  LineStyle lineStyle = LineStyle::Solid;
  Font font = Font::Default;
  int size = 1;
  HJust hjust = HJust::Left;
  VJust vjust = VJust::Bottom;
  int penX = 0;
  int penY = 0;
};

DrawingState state;
Screen screen;

// The dotted style walks 1100110011001100 along each line, first pixel first.
constexpr std::uint16_t kDottedPattern = 0xCCCC;

inline bool OnScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

inline void Plot(int x, int y, int colour) {
  if (!OnScreen(x, y)) return;
  std::uint8_t& p = screen.pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
  const auto c = static_cast<std::uint8_t>(colour & 15);
  if (p != c) {
    p = c;
    ++screen.generation;
  }
}

__extension__ typedef __int128 Wide;  // products of two 32-bit differences and a step

// The first step n in [0, last + 1] at which a coordinate has moved at least k pixels, for the
// major coordinate (moved n) or the minor one (moved floor((2 minor n + major) / (2 major))).
long FirstMajorStep(long k, long last) {
  return std::clamp(k, 0L, last + 1);
}
long FirstMinorStep(long k, long minor, long major, long last) {
  if (k <= 0) return 0;
  if (k > minor) return last + 1;
  // moved >= k  <=>  2 minor n + major >= 2 major k
  const Wide need = Wide{2} * major * k - major;
  const Wide n = (need + 2 * minor - 1) / (2 * minor);
  return n > last + 1 ? last + 1 : static_cast<long>(n);
}

// The steps [first, end) at which a coordinate that starts at `start` and moves in direction
// `sign` lies within [low, high], given the first step at which it has moved k pixels.
template <class FirstStep>
void StepsWithin(long start, int sign, int low, int high, FirstStep firstStep, long& first,
                 long& end) {
  if (sign > 0) {
    first = firstStep(low - start);
    end = firstStep(high - start + 1);
  } else {
    first = firstStep(start - high);
    end = firstStep(start - low + 1);
  }
}

inline bool DrawnAt(long step, LineStyle style) {
  return style == LineStyle::Solid || ((kDottedPattern >> (15 - (step & 15))) & 1) != 0;
}

// The classic line, both ends drawn: at step n the major coordinate has moved n pixels and the
// minor one floor((2 * minor * n + major) / (2 * major)). A line that leaves the screen is
// walked only over the steps that land on it, so a line of any length costs no more than one
// across the screen.
void DrawLine(int x1, int y1, int x2, int y2, LineStyle style) {
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  if (OnScreen(x1, y1) && OnScreen(x2, y2)) {
    // The same steps by the running error term, without a division per pixel.
    long err = dx - dy;
    for (long step = 0;; ++step) {
      if (DrawnAt(step, style)) Plot(x1, y1, state.colour);
      if (x1 == x2 && y1 == y2) break;
      const long e2 = 2 * err;
      if (e2 >= -dy) {
        err -= dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
    return;
  }
  const bool xMajor = dx >= dy;
  const long major = std::max(dx, dy);
  const long minor = std::min(dx, dy);
  auto majorStep = [&](long k) { return FirstMajorStep(k, major); };
  auto minorStep = [&](long k) { return FirstMinorStep(k, minor, major, major); };
  long xFirst = 0, xEnd = 0, yFirst = 0, yEnd = 0;
  if (xMajor) {
    StepsWithin(x1, sx, 0, kScreenWidth - 1, majorStep, xFirst, xEnd);
    StepsWithin(y1, sy, 0, kScreenHeight - 1, minorStep, yFirst, yEnd);
  } else {
    StepsWithin(x1, sx, 0, kScreenWidth - 1, minorStep, xFirst, xEnd);
    StepsWithin(y1, sy, 0, kScreenHeight - 1, majorStep, yFirst, yEnd);
  }
  long n = std::max(xFirst, yFirst);
  const long end = std::min(xEnd, yEnd);
  if (n >= end) return;
  // From the first step on the screen the minor coordinate follows by its remainder alone, with
  // no division per pixel.
  const Wide numerator = Wide{2} * minor * n + major;
  const auto moved = static_cast<long>(numerator / (2 * major));
  long remainder = static_cast<long>(numerator - Wide{2} * major * moved);  // 0 .. 2 major - 1
  long x = x1 + sx * (xMajor ? n : moved);
  long y = y1 + sy * (xMajor ? moved : n);
  const long majorX = xMajor ? sx : 0, majorY = xMajor ? 0 : sy;
  const long minorX = xMajor ? 0 : sx, minorY = xMajor ? sy : 0;
  for (; n < end; ++n) {
    if (DrawnAt(n, style)) Plot(static_cast<int>(x), static_cast<int>(y), state.colour);
    x += majorX;
    y += majorY;
    remainder += 2 * minor;
    if (remainder >= 2 * major) {
      remainder -= 2 * major;
      x += minorX;
      y += minorY;
    }
  }
}

int DefaultWidth(std::string_view text) {
  return static_cast<int>(text.size()) * 8 * state.size;
}
int DefaultHeight() {
  return 8 * state.size;
}

// Left edge and top row of a text box of the given size under the current justification.
void PlaceBox(int x, int y, int width, int height, int& left, int& top) {
  switch (state.hjust) {
    case HJust::Left:
      left = x;
      break;
    case HJust::Centre:
      left = x - width / 2;
      break;
    case HJust::Right:
      left = x - width;
      break;
  }
  switch (state.vjust) {
    case VJust::Bottom:
      top = y - height + 1;
      break;
    case VJust::Centre:
      top = y - height / 2;
      break;
    case VJust::Top:
      top = y;
      break;
  }
}

void DrawDefaultText(int x, int y, std::string_view text) {
  const int s = state.size;
  int left = 0, top = 0;
  PlaceBox(x, y, DefaultWidth(text), DefaultHeight(), left, top);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = Font8x8Glyph(static_cast<unsigned char>(text[i]));
    const int cx = left + static_cast<int>(i) * 8 * s;
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (((glyph[row] >> (7 - col)) & 1) == 0) continue;
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) Plot(cx + col * s + dx, top + row * s + dy, state.colour);
      }
    }
  }
}

void DrawSmallText(int x, int y, std::string_view text) {
  const int height = SmallTextHeight(state.size);
  int left = 0, top = 0;
  PlaceBox(x, y, SmallTextWidth(text, state.size), height + 1, left, top);
  const int baseline = top + height;
  std::vector<TextSegment> segments;
  SmallTextStrokes(text, state.size, segments);
  for (const TextSegment& s : segments)
    DrawLine(left + s.x1, baseline + s.y1, left + s.x2, baseline + s.y2, LineStyle::Solid);
}

}  // namespace

Screen& TheScreen() {
  return screen;
}

std::uint8_t GetPixel(int x, int y) {
  return OnScreen(x, y) ? screen.pixels[static_cast<std::size_t>(y) * kScreenWidth + x] : 0;
}

void PutPixel(int x, int y, int colour) {
  Plot(x, y, colour);
}

void ResetGraphicsState() {
  state = DrawingState{};
}

void SetColour(int colour) {
  state.colour = colour & 15;
}
int GetColour() {
  return state.colour;
}
void SetFillColour(int colour) {
  state.fillColour = colour & 15;
}
void SetBackgroundColour(int colour) {
  state.background = colour & 15;
}

void ClearDevice() {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) Plot(x, y, state.background);
  state.penX = 0;
  state.penY = 0;
}

void SetLineStyle(LineStyle style) {
  state.lineStyle = style;
}

void SetTextStyle(Font font, int size) {
  state.font = font;
  state.size = size < 1 ? 1 : size;
}

Font CurrentFont() {
  return state.font;
}

void SetTextJustify(HJust h, VJust v) {
  state.hjust = h;
  state.vjust = v;
}

void Bar(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  for (int y = std::max(top, 0); y <= std::min(bottom, kScreenHeight - 1); ++y)
    for (int x = std::max(left, 0); x <= std::min(right, kScreenWidth - 1); ++x)
      Plot(x, y, state.fillColour);
}

void Rectangle(int left, int top, int right, int bottom) {
  DrawLine(left, top, right, top, state.lineStyle);
  DrawLine(right, top, right, bottom, state.lineStyle);
  DrawLine(right, bottom, left, bottom, state.lineStyle);
  DrawLine(left, bottom, left, top, state.lineStyle);
}

void Line(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y2, state.lineStyle);
}

void MoveTo(int x, int y) {
  state.penX = x;
  state.penY = y;
}

void LineTo(int x, int y) {
  DrawLine(state.penX, state.penY, x, y, state.lineStyle);
  MoveTo(x, y);
}

void OutTextXY(int x, int y, std::string_view text) {
  if (state.font == Font::Small)
    DrawSmallText(x, y, text);
  else
    DrawDefaultText(x, y, text);
}

int TextWidth(std::string_view text) {
  return state.font == Font::Small ? SmallTextWidth(text, state.size) : DefaultWidth(text);
}

int TextHeight(std::string_view) {
  return state.font == Font::Small ? SmallTextHeight(state.size) : DefaultHeight();
}

std::size_t ImageSize(int left, int top, int right, int bottom) {
  const std::size_t w = static_cast<std::size_t>(std::abs(right - left)) + 1;
  const std::size_t h = static_cast<std::size_t>(std::abs(bottom - top)) + 1;
  return 4 + w * h;
}

void GetImage(int left, int top, int right, int bottom, std::uint8_t* buffer) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  buffer[0] = static_cast<std::uint8_t>(w & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(w >> 8);
  buffer[2] = static_cast<std::uint8_t>(h & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(h >> 8);
  std::uint8_t* out = buffer + 4;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) *out++ = GetPixel(x, y);
}

void PutImage(int left, int top, const std::uint8_t* buffer) {
  const int w = buffer[0] | (buffer[1] << 8);
  const int h = buffer[2] | (buffer[3] << 8);
  const std::uint8_t* in = buffer + 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Plot(left + x, top + y, *in++);
}

const std::array<std::uint32_t, 16>& Palette() {
  static const std::array<std::uint32_t, 16> colours = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return colours;
}

}  // namespace platform
