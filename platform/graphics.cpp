#include "platform/graphics.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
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

// a / b for b > 0, by a 64-bit division whenever a fits, as it does for every line that starts
// and ends within the 16-bit range.
Wide Divide(Wide a, long b) {
  if (a >= std::numeric_limits<long>::min() && a <= std::numeric_limits<long>::max())
    return static_cast<long>(a) / b;
  return a / b;
}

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
  const Wide n = Divide(need + 2 * minor - 1, 2 * minor);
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

// The part of a line that lands on the screen: `steps` pixels, the first at index `at` of the
// screen and at the line's step `firstStep` (for the dotted pattern). The walk moves `majorStride`
// every step, and `minorStride` more whenever the remainder reaches 2 major.
struct ScreenRun {
  long at = 0;
  long steps = 0;
  long firstStep = 0;
  long majorStride = 0;
  long minorStride = 0;
  long twoMinor = 0;
  long twoMajor = 0;
  long remainder = 0;  // 0 .. twoMajor - 1

  // No minor move between its first and last pixel: a straight row or column of pixels.
  bool Straight() const { return Wide{remainder} + Wide{twoMinor} * (steps - 1) < twoMajor; }
};

// The classic line, both ends drawn: at step n the major coordinate has moved n pixels and the
// minor one floor((2 * minor * n + major) / (2 * major)). Only the steps that land on the screen
// are found and walked, so a line of any length costs no more than one across the screen.
ScreenRun RunOnScreen(int x1, int y1, int x2, int y2) {
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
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
  ScreenRun run;
  const long n = std::max(xFirst, yFirst);
  const long end = std::min(xEnd, yEnd);
  if (n >= end) return run;
  // From the first step on the screen the minor coordinate follows by its remainder alone, with
  // no division per pixel.
  const Wide numerator = Wide{2} * minor * n + major;
  const auto moved = static_cast<long>(Divide(numerator, 2 * major));
  run.steps = end - n;
  run.firstStep = n;
  run.at = (y1 + sy * (xMajor ? moved : n)) * kScreenWidth + x1 + sx * (xMajor ? n : moved);
  run.majorStride = xMajor ? sx : sy * kScreenWidth;
  run.minorStride = xMajor ? sy * kScreenWidth : sx;
  run.twoMinor = 2 * minor;
  run.twoMajor = 2 * major;
  run.remainder = static_cast<long>(numerator - Wide{2} * major * moved);
  return run;
}

void Walk(const ScreenRun& run, LineStyle style) {
  if (run.steps == 0) return;
  const auto colour = static_cast<std::uint8_t>(state.colour & 15);
  std::uint8_t* const pixels = screen.pixels.data();
  // Whether a pixel changes is not asked one by one: a run on the screen counts as a change.
  ++screen.generation;
  // Locals, as a byte store may alias anything the compiler would otherwise read again.
  const long first = run.firstStep, last = run.firstStep + run.steps;
  const long majorStride = run.majorStride, minorStride = run.minorStride;
  const long twoMinor = run.twoMinor, twoMajor = run.twoMajor;
  long at = run.at;
  if (run.Straight() && style == LineStyle::Solid) {
    for (long n = first; n < last; ++n, at += majorStride) pixels[at] = colour;
  } else if (run.Straight()) {
    // Only the drawn steps, from the pattern's offsets within each 16 steps.
    long offsets[16];
    int drawnSteps = 0;
    for (long i = 0; i < 16; ++i)
      if (DrawnAt(first + i, style)) offsets[drawnSteps++] = i;
    for (long block = 0; block < last - first; block += 16)
      for (int k = 0; k < drawnSteps && block + offsets[k] < last - first; ++k)
        pixels[at + (block + offsets[k]) * majorStride] = colour;
  } else {
    long remainder = run.remainder;
    for (long n = first; n < last; ++n) {
      if (DrawnAt(n, style)) pixels[at] = colour;
      at += majorStride;
      remainder += twoMinor;
      if (remainder >= twoMajor) {
        remainder -= twoMajor;
        at += minorStride;
      }
    }
  }
}

void DrawLine(int x1, int y1, int x2, int y2, LineStyle style) {
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2)) {
    Walk(RunOnScreen(x1, y1, x2, y2), style);
    return;
  }
  // The same steps by the running error term, without a division per pixel.
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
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
}

// What one polyline has drawn: lines by their ends, and straight runs of pixels on the screen.
// Drawing either again in the same colour and style changes no pixel. A curve whose points lie
// far off the screen crosses it again and again along the same lines and in the same columns,
// and would otherwise cost a full column for every sample. A solid run is the same pixels
// whichever way it is walked; a dotted one keeps its direction and pattern phase.
class DrawnOnce {
 public:
  // Whether the line was drawn before; remembers it if not. Only ends within the 16-bit range
  // are remembered.
  bool SeenLine(Point a, Point b) {
    auto bits = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    for (int v : {a.x, a.y, b.x, b.y})
      if (v < std::numeric_limits<std::int16_t>::min() ||
          v > std::numeric_limits<std::int16_t>::max())
        return false;
    return Seen(lines_, bits(a.x) | bits(a.y) << 16 | bits(b.x) << 32 | bits(b.y) << 48);
  }
  // The same for a straight run.
  bool SeenRun(const ScreenRun& run, LineStyle style) {
    long at = run.at;
    long stride = run.majorStride;
    long phase = run.firstStep & 15;
    if (style == LineStyle::Solid) {
      phase = 0;
      if (stride < 0) {
        at += stride * (run.steps - 1);
        stride = -stride;
      }
    }
    const std::uint64_t strideCode = stride == 1 ? 0 : stride == -1 ? 1 : stride > 0 ? 2 : 3;
    // at < 2^18, steps <= 640 < 2^10.
    return Seen(runs_, static_cast<std::uint64_t>(at) | std::uint64_t(run.steps) << 18 |
                           strideCode << 28 | std::uint64_t(phase) << 30);
  }

 private:
  static constexpr int kSlotBits = 12;
  struct Slot {
    std::uint64_t key;
    bool used;
  };
  using Table = std::array<Slot, std::size_t{1} << kSlotBits>;
  // A key pushed out by another that hashes alike is merely drawn again.
  static bool Seen(Table& table, std::uint64_t key) {
    Slot& slot = table[(key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.used && slot.key == key) return true;
    slot = {key, true};
    return false;
  }
  Table lines_{};
  Table runs_{};
};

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

void Polyline(std::span<const Point> points) {
  if (points.empty()) return;
  DrawnOnce drawn;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point a = points[i - 1];
    const Point b = points[i];
    if (OnScreen(a.x, a.y) && OnScreen(b.x, b.y)) {
      DrawLine(a.x, a.y, b.x, b.y, state.lineStyle);
      continue;
    }
    if (drawn.SeenLine(a, b)) continue;
    const ScreenRun run = RunOnScreen(a.x, a.y, b.x, b.y);
    if (run.steps == 0 || (run.Straight() && drawn.SeenRun(run, state.lineStyle))) continue;
    Walk(run, state.lineStyle);
  }
  MoveTo(points.back().x, points.back().y);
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
