#pragma once
// The 640 x 350 screen of colour numbers and the drawing operations the programs use.
// Coordinates are inclusive and everything clips to the screen. No host code here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 350;

struct Screen {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::uint64_t generation = 0;  // bumped by every change, so a backend knows when to present
};
Screen& TheScreen();
std::uint8_t GetPixel(int x, int y);  // 0 outside the screen
void PutPixel(int x, int y, int colour);

enum class LineStyle { Solid, Dotted };
enum class Font { Default, Small };
enum class HJust { Left, Centre, Right };
enum class VJust { Bottom, Centre, Top };

// Puts the drawing state back to what graphics start-up leaves: colour 15, fill colour 15,
// background 0, solid lines, default font at size 1, left and bottom justified, pen at 0,0.
void ResetGraphicsState();

void SetColour(int colour);
void SetFillColour(int colour);  // solid fill style in this colour
void SetBackgroundColour(int colour);
void ClearDevice();  // the whole screen in the background colour; pen to 0,0
void SetLineStyle(LineStyle style);
void SetTextStyle(Font font, int size);
Font CurrentFont();
void SetTextJustify(HJust h, VJust v);

void Bar(int left, int top, int right, int bottom);        // filled, no outline
void Rectangle(int left, int top, int right, int bottom);  // four lines
void Line(int x1, int y1, int x2, int y2);
void MoveTo(int x, int y);
void LineTo(int x, int y);
struct Point {
  int x;
  int y;
};
// The lines from each point to the next in the current colour and line style, each starting its
// own dotted pattern: the pixels of MoveTo to the first point and LineTo to every further one.
// The pen ends at the last point.
void Polyline(std::span<const Point> points);

void OutTextXY(int x, int y, std::string_view text);
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);

// Saving and restoring a rectangle of the screen, as a plain copy.
std::size_t ImageSize(int left, int top, int right, int bottom);
void GetImage(int left, int top, int right, int bottom, std::uint8_t* buffer);
void PutImage(int left, int top, const std::uint8_t* buffer);

// The 16 standard colours as 0xRRGGBB.
const std::array<std::uint32_t, 16>& Palette();

}  // namespace platform
