#include "charts/raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "charts/number.hpp"
#include "platform/font_small.hpp"
#include "platform/png.hpp"

namespace charts {
namespace {

// Beyond this many pixels from the picture nothing is drawn.
constexpr double kFar = 1e6;

// The pixel a coordinate falls in, for one within kFar of the picture: std::floor without the
// call, which a figure's dots make millions of (a three-hour figure's pixels in 6.3 ms instead
// of 7.0).
int PixelOf(double v) {
  const int i = static_cast<int>(v);  // towards zero
  return i - static_cast<int>(v < i);
}

class Canvas {
 public:
  explicit Canvas(Raster& r) : r_(r) {}

  static bool Within(Point p) { return p.x > -kFar && p.x < kFar && p.y > -kFar && p.y < kFar; }

  std::uint8_t* Row(int y) {
    return r_.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(r_.width);
  }

  void Put(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= r_.width || y >= r_.height) return;
    r_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(r_.width) +
              static_cast<std::size_t>(x)] = colour;
  }

  // A round pen of the given width at (x, y); pixel (i, j) covers [i, i + 1) x [j, j + 1).
  void Dot(double x, double y, double width, std::uint8_t colour) {
    // Far outside (or not a number at all) draws nothing, and is never turned into an int.
    if (!Within({x, y})) return;
    if (width <= 1.2) {  // a hairline: the one pixel the point falls in
      Put(PixelOf(x), PixelOf(y), colour);
      return;
    }
    const double r = std::max(width, 1.0) / 2;
    const int x0 = PixelOf(x - r), x1 = PixelOf(x + r);
    const int y0 = PixelOf(y - r), y1 = PixelOf(y + r);
    for (int j = y0; j <= y1; ++j)
      for (int i = x0; i <= x1; ++i) {
        const double dx = i + 0.5 - x, dy = j + 0.5 - y;
        if (dx * dx + dy * dy <= r * r + 0.25) Put(i, j, colour);
      }
  }

  // A straight piece from a to b drawn with the pen, as dots every third of a pixel; `phase`
  // is how far along the dash pattern the piece starts, and comes back moved by its length.
  void Segment(Point a, Point b, double width, std::uint8_t colour, const std::vector<double>& dash,
               double& phase) {
    double period = 0;
    for (double d : dash) period += d;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length < kFar)) return;
    if (period == 0 && width <= 1.2 && AlongAnAxis(a, b, colour)) {
      phase += length;
      return;
    }
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 3)));
    for (int k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      if (period > 0) {
        double along = std::fmod(phase + t * length, period);
        bool on = true;
        for (double d : dash) {
          if (along < d) break;
          along -= d;
          on = !on;
        }
        if (!on) continue;
      }
      Dot(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, width, colour);
    }
    phase += length;
  }

  // A solid hairline along a row or a column, the grid's and the events' lines, drawn as the run
  // of pixels its dots fall in: they come in order at most a third of a pixel apart, so they miss
  // none from the first one's to the last one's, and those two are placed as the dots are.
  // False, with nothing drawn, for any other line and for one with an end far outside. A
  // three-hour figure's pixels take 6.4 ms instead of 8.1 so.
  bool AlongAnAxis(Point a, Point b, std::uint8_t colour) {
    if (!(a.x == b.x || a.y == b.y) || !Within(a) || !Within(b)) return false;
    const Point last{a.x + (b.x - a.x) * 1.0, a.y + (b.y - a.y) * 1.0};
    if (a.x == b.x) {
      const int x = PixelOf(a.x);
      if (x < 0 || x >= r_.width) return true;
      const int y0 = std::max(0, PixelOf(std::min(a.y, last.y)));
      const int y1 = std::min(r_.height - 1, PixelOf(std::max(a.y, last.y)));
      for (int y = y0; y <= y1; ++y) Row(y)[x] = colour;
    } else {
      const int y = PixelOf(a.y);
      if (y < 0 || y >= r_.height) return true;
      const int x0 = std::max(0, PixelOf(std::min(a.x, last.x)));
      const int x1 = std::min(r_.width - 1, PixelOf(std::max(a.x, last.x)));
      std::uint8_t* row = Row(y);
      for (int x = x0; x <= x1; ++x) row[x] = colour;
    }
    return true;
  }

  void Fill(double x, double y, double w, double h, std::uint8_t colour) {
    const int x0 = std::max(0, static_cast<int>(std::lround(x)));
    const int y0 = std::max(0, static_cast<int>(std::lround(y)));
    const int x1 = std::min(r_.width, static_cast<int>(std::lround(x + w)));
    const int y1 = std::min(r_.height, static_cast<int>(std::lround(y + h)));
    if (x1 <= x0) return;
    for (int j = y0; j < y1; ++j) std::fill(Row(j) + x0, Row(j) + x1, colour);
  }

 private:
  Raster& r_;
};

// The stroked font has ASCII only; anything else shows as a question mark, one per character,
// but for the ellipsis of a cut text, which shows as two points so that a cut unit does not look
// like a damaged one.
std::string AsciiOf(const std::string& utf8) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string ascii;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.compare(i, kEllipsis.size(), kEllipsis) == 0) {
      ascii += "..";
      i += kEllipsis.size() - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    ascii += c < 0x80 ? utf8[i] : '?';
  }
  return ascii;
}

// `strokes` is room for the text's strokes, kept from one text to the next.
void DrawText(Canvas& canvas, const Shape& s, std::vector<platform::TextSegment>& strokes) {
  const std::string ascii = AsciiOf(s.text);
  const double width = TextWidth(s.text, s.size);
  double shift = 0;  // along the baseline, from the anchor to the text's start
  if (s.anchor == Anchor::Middle) shift = -width / 2;
  if (s.anchor == Anchor::End) shift = -width;
  // A point u along the baseline and v below it; upright text runs up the page.
  const auto place = [&](double u, double v) {
    return s.upright ? Point{s.at.x + v, s.at.y - u} : Point{s.at.x + u, s.at.y + v};
  };
  // The strokes at the font's own size (size 12 is one pixel a unit), scaled to the text's.
  strokes.clear();
  platform::SmallTextStrokes(ascii, 12, strokes);
  const double scale = HersheyScale(s.size);
  const double pen = s.bold ? 1.6 : 1.0;
  const std::vector<double> solid;
  for (const platform::TextSegment& seg : strokes) {
    double phase = 0;
    canvas.Segment(place(shift + seg.x1 * scale, seg.y1 * scale),
                   place(shift + seg.x2 * scale, seg.y2 * scale), pen, s.colour, solid, phase);
  }
}

}  // namespace

Raster Rasterise(const Scene& scene) {
  Raster r;
  r.width = std::max(scene.width, 1);
  r.height = std::max(scene.height, 1);
  r.pixels.assign(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height), kWhite);
  Canvas canvas(r);
  std::vector<platform::TextSegment> strokes;
  for (const Shape& s : scene.shapes) {
    switch (s.kind) {
      case Shape::Kind::Rect:
        if (s.width == 0) {
          canvas.Fill(s.box[0], s.box[1], s.box[2], s.box[3], s.colour);
        } else {
          const double x0 = s.box[0], y0 = s.box[1], x1 = x0 + s.box[2], y1 = y0 + s.box[3];
          const std::vector<double> solid;
          double phase = 0;
          const Point corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
          for (int k = 0; k < 4; ++k)
            canvas.Segment(corners[k], corners[k + 1], s.width, s.colour, solid, phase);
        }
        break;
      case Shape::Kind::Path:
        for (const auto& run : s.runs) {
          double phase = 0;
          const std::vector<double>& dash = DashPattern(s.dash);
          if (run.size() == 1) canvas.Dot(run[0].x, run[0].y, s.width, s.colour);
          for (std::size_t i = 1; i < run.size(); ++i)
            canvas.Segment(run[i - 1], run[i], s.width, s.colour, dash, phase);
        }
        break;
      case Shape::Kind::Text:
        DrawText(canvas, s, strokes);
        break;
    }
  }
  return r;
}

std::string PngFile(const Scene& scene) {
  const Raster r = Rasterise(scene);
  std::array<std::uint32_t, 16> palette{};
  palette.fill(0xFFFFFF);
  static_assert(kPaletteSize <= 16, "the PNG holds 16 colours");
  for (int i = 0; i < kPaletteSize; ++i) palette[static_cast<std::size_t>(i)] = kPalette[i];
  return platform::EncodePng(r.pixels.data(), r.width, r.height, palette);
}

}  // namespace charts
