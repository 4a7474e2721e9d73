#pragma once
// Trend charts from plain values: stacked panels on one time axis, the events as vertical lines
// with numbered labels, and the list of the events under the chart. A chart is laid out once
// into a scene of simple shapes, which the SVG writer and the rasteriser both draw, so that the
// two pictures agree to the pixel's worth of rounding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace charts {

// The line styles: a colour and a dash pattern together, so that neighbours stay apart in
// black-and-white print too.
constexpr int kStyleCount = 8;

struct Line {
  std::string label;            // UTF-8, shown in the legend
  std::vector<double> minutes;  // minutes from the recording's start, ascending
  std::vector<double> values;   // one per minute; NaN breaks the line
  int colour = 0;               // 0 .. kStyleCount - 1
  int dash = 0;                 // 0 .. kStyleCount - 1: solid, dashed, dotted, ...
};

struct Panel {
  std::string unit;                // shown over the value axis
  std::vector<Line> lines;         // those with a value in the window are drawn
  std::vector<std::string> notes;  // said in the panel, e.g. a sign with no value
};

struct Event {
  int number = 0;     // as the list and the report give it
  double minute = 0;  // minutes from the recording's start
  std::string text;   // UTF-8
};

// The most events a chart draws one by one, each with its line, its number and its place in
// the list. A window with more draws them as marks: one line for each pixel column that holds
// any, the number of the first one there over it where the number finds room in the rows of
// labels, and the list takes no more than this many and counts the rest. A picture of many
// thousands of lines a pixel apart shows no more, and the chart's size stays bounded by its
// width however many events the recording holds.
constexpr std::size_t kEventsInFull = 2000;

struct Chart {
  int width = 1200;
  int height = 800;
  double from = 0;  // the window, in minutes from the recording's start
  double to = 0;
  std::vector<Panel> panels;
  std::vector<Event> events;  // those inside the window are drawn
  // Events in the window left out of `events`, each at the minute of one that is there: they
  // are counted, as the marks of that one.
  std::size_t eventsLeftOut = 0;
  bool eventList = true;  // the numbered list under the chart
};

// ---- the scene -------------------------------------------------------------------------------

// The chart's palette; index 0 is the background.
enum Colour : std::uint8_t {
  kWhite,
  kBlack,
  kGrid,
  kEventGrey,
  kFrame,
  kFirstLineColour,  // kStyleCount line colours from here
};
constexpr int kPaletteSize = kFirstLineColour + kStyleCount;
// 0xRRGGBB of each colour.
extern const std::uint32_t kPalette[kPaletteSize];
// The dash pattern of each style as on and off lengths in pixels; empty: solid.
const std::vector<double>& DashPattern(int dash);

struct Point {
  double x, y;
};

enum class Anchor : std::uint8_t { Start, Middle, End };

struct Shape {
  enum class Kind : std::uint8_t { Path, Rect, Text } kind = Kind::Path;
  std::uint8_t colour = kBlack;
  double width = 1;  // stroke width; a rectangle with width 0 is filled
  int dash = 0;
  // Path: runs of points, each drawn as one connected line. Rect: x, y, w, h in `box`.
  std::vector<std::vector<Point>> runs;
  double box[4] = {0, 0, 0, 0};
  // Text: the baseline's anchor point, its size in pixels and whether it is bold.
  Point at{0, 0};
  std::string text;  // UTF-8
  double size = 12;
  Anchor anchor = Anchor::Start;
  bool bold = false;
  bool upright = false;  // turned a quarter left about its anchor, read from the bottom up
  // Inside a page: the anchor this shape is (an event's label) and the one it links to.
  std::string id;
  std::string link;
  std::string role;  // what the shape shows, for readers of the SVG ("line", "event", ...)
};

struct Scene {
  int width = 0;
  int height = 0;
  std::vector<Shape> shapes;  // in drawing order
};

// Whether an event at `minute` lies in the chart's window, as LayOut finds it.
bool InWindow(const Chart& chart, double minute);

// Lays the chart out. Never throws on odd data: an empty window, NaN everywhere or no panel at
// all give a chart that says so.
Scene LayOut(const Chart& chart);

// A run of a line's points in pixels without those within a fifth of a pixel of the straight
// piece drawn past them, a piece passing over at most 64; the first and last always stay.
std::vector<Point> Straightened(const std::vector<Point>& run);

// The width of a text as the layout reckons it, in pixels at `size`.
double TextWidth(const std::string& utf8, double size);

}  // namespace charts
