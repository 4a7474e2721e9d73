#include "charts/chart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "charts/number.hpp"
#include "platform/font_small.hpp"

namespace charts {

// Colours from a palette made for readers with any kind of colour vision, darkened where a thin
// line on white would fade; each comes with its own dash pattern as well.
const std::uint32_t kPalette[kPaletteSize] = {
    0xFFFFFF, 0x000000, 0xDDDDDD, 0x8C8C8C, 0x555555,  //
    0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xB07800, 0x3E8EC4, 0x882255, 0x333333,
};

const std::vector<double>& DashPattern(int dash) {
  static const std::vector<double> kPatterns[kStyleCount] = {
      {}, {7, 3}, {1.5, 2.5}, {9, 3, 2, 3}, {14, 4}, {4, 2}, {9, 3, 2, 3, 2, 3}, {2, 5},
  };
  return kPatterns[std::clamp(dash, 0, kStyleCount - 1)];
}

namespace {

constexpr double kTickSize = 11;
constexpr double kLegendSize = 11;
constexpr double kLabelSize = 10;
constexpr double kListSize = 11;
constexpr double kListLine = 15;
constexpr double kLabelRow = 13;
constexpr double kPanelGap = 12;
constexpr double kLeft = 66;

// A step of 1, 2, 2.5 or 5 times a power of ten that gives about `wanted` steps over `range`.
double NiceStep(double range, double wanted) {
  const double raw = range / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 2.5, 5.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

int DecimalsOf(double step) {
  int decimals = 0;
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                   std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

// Minutes between the time axis's ticks: round minutes, about one tick per 90 pixels.
double MinuteStep(double span, double pixels) {
  const double wanted = std::max(1.0, pixels / 90);
  for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0, 60.0, 120.0, 240.0, 480.0})
    if (span / step <= wanted) return step;
  return 960;
}

Shape TextShape(double x, double y, std::string text, double size, Anchor anchor,
                std::uint8_t colour = kBlack) {
  Shape s;
  s.kind = Shape::Kind::Text;
  s.at = {x, y};
  s.text = std::move(text);
  s.size = size;
  s.anchor = anchor;
  s.colour = colour;
  return s;
}

Shape LineShape(double x1, double y1, double x2, double y2, std::uint8_t colour, double width,
                std::string role) {
  Shape s;
  s.kind = Shape::Kind::Path;
  s.runs = {{{x1, y1}, {x2, y2}}};
  s.colour = colour;
  s.width = width;
  s.role = std::move(role);
  return s;
}

Shape RectShape(double x, double y, double w, double h, std::uint8_t colour, double width,
                std::string role) {
  Shape s;
  s.kind = Shape::Kind::Rect;
  s.box[0] = x;
  s.box[1] = y;
  s.box[2] = w;
  s.box[3] = h;
  s.colour = colour;
  s.width = width;
  s.role = std::move(role);
  return s;
}

// The text cut to `width` pixels at `size`, with an ellipsis where it was cut.
std::string Fitted(const std::string& text, double size, double width) {
  if (TextWidth(text, size) <= width) return text;
  std::string cut = text;
  while (!cut.empty() && TextWidth(cut + "\xE2\x80\xA6", size) > width) {
    cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
  }
  return cut + "\xE2\x80\xA6";
}

// The part of a line inside the window, as runs of points in minutes and values, NaN breaking
// them; a segment that crosses the window's edge is cut there.
std::vector<std::vector<Point>> Runs(const Line& line, double from, double to) {
  std::vector<std::vector<Point>> runs;
  std::vector<Point> run;
  const std::size_t n = std::min(line.minutes.size(), line.values.size());
  const auto flush = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };
  bool have = false;  // the point before is a number
  double pm = 0, pv = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double m = line.minutes[i], v = line.values[i];
    if (!std::isfinite(m) || !std::isfinite(v)) {
      flush();
      have = false;
      continue;
    }
    const auto at = [&](double edge) {
      return Point{edge, pv + (v - pv) * (edge - pm) / (m - pm)};
    };
    if (have && pm < from && m > from) run.push_back(at(from));
    if (m > to) {
      if (have && pm < to && pm >= from) run.push_back(at(to));
      if (have && pm < from) run.push_back(at(to));
      break;
    }
    if (m >= from) run.push_back({m, v});
    have = true;
    pm = m;
    pv = v;
  }
  flush();
  return runs;
}

// Keeps, for every half pixel of width, the first, lowest, highest and last point of a run in
// their order: the drawn line is the same, and a long recording gives a small path.
std::vector<Point> Thinned(const std::vector<Point>& run) {
  std::vector<Point> out;
  std::size_t i = 0;
  while (i < run.size()) {
    const double bin = std::floor(run[i].x * 2);
    std::size_t j = i, lo = i, hi = i;
    while (j < run.size() && std::floor(run[j].x * 2) == bin) {
      if (run[j].y < run[lo].y) lo = j;
      if (run[j].y > run[hi].y) hi = j;
      ++j;
    }
    std::size_t picks[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k] != picks[k - 1]) out.push_back(run[picks[k]]);
    i = j;
  }
  // Points in the middle of a level stretch add nothing.
  std::vector<Point> kept;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (kept.size() >= 2 && k + 1 < out.size() && kept.back().y == out[k].y &&
        kept[kept.size() - 2].y == out[k].y) {
      kept.back() = out[k];
      continue;
    }
    kept.push_back(out[k]);
  }
  return kept;
}

// Whether p lies within `tolerance` of the segment a-b. The distance is compared squared, without
// a square root; only where rounding could tip that comparison is the root taken, so that the
// answer is always the one the distance itself gives. A report page of a three-hour case took
// 2.5 ms with the root in every test, 1.4 ms so.
bool Near(Point p, Point a, Point b, double tolerance) {
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  const double t =
      length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
  const double ex = p.x - a.x - t * dx, ey = p.y - a.y - t * dy;
  // A few units in the last place of the squares' sum and of the bound: far wider than their
  // rounding, far narrower than any distance a chart could tell apart.
  constexpr double kRounding = 1e-9;
  const double off2 = ex * ex + ey * ey, bound2 = tolerance * tolerance;
  if (off2 < bound2 * (1 - kRounding)) return true;
  if (off2 > bound2 * (1 + kRounding)) return false;
  return std::hypot(ex, ey) <= tolerance;  // also NaN, which the sums above cannot judge
}

// The slopes a straight piece from a point may take and still pass within a tolerance of every
// point it has passed over, kept as it grows one point at a time. It tells in a few operations
// that a piece passes all of them, as testing each one would tell, or says it cannot be sure.
// Its bounds are drawn a thousandth of the tolerance inside the true one, far more than their
// rounding, so a piece it passes is passed by every point's own test; a piece that comes that
// close to the bound, one it was not made for, and the piece that ends a straight stretch are
// left to those tests. That last one comes once a stretch, whose points it costs once more.
// With it the page of a three-hour case takes 1.1 ms instead of 1.4.
class Sleeve {
 public:
  Sleeve(Point from, double tolerance)
      : from_(from), inner_(tolerance * (1 - kMargin)), usable_(Sane(from)) {}

  // `p`, the next point, is one the piece passes over from now on.
  void Add(Point p) {
    ++added_;
    if (!usable_) return;
    const double dx = p.x - from_.x, dy = p.y - from_.y, r2 = dx * dx + dy * dy;
    farthest2_ = std::max(farthest2_, r2);
    // So close to the start that any piece from there passes it.
    if (r2 <= inner_ * inner_) return;
    if (!Sane(p) || !(dx >= 0)) {  // a line's points come in order of time; these do not
      usable_ = false;
      return;
    }
    // A point near the vertical through the start bounds the slope from one side at most. Such
    // points come first, those of the start's own pixel column, and are left to their own test.
    if (dx < 2 * inner_) {
      if (bounded_) usable_ = false;
      unchecked_ = added_;
      return;
    }
    bounded_ = true;
    // The slopes m of the lines through the start that pass within the bound of the point:
    // (dy - m dx)^2 <= bound^2 (1 + m^2).
    const double d2 = inner_ * inner_, over = 1 / (dx * dx - d2);
    const double root = inner_ * std::sqrt(r2 - d2);
    lo_ = std::max(lo_, (dx * dy - root) * over);
    hi_ = std::min(hi_, (dx * dy + root) * over);
  }

  // How many of the first points passed over a Straight verdict leaves unjudged.
  std::size_t Unchecked() const { return unchecked_; }

  // Whether the piece from the start to `end` surely passes within the tolerance of every point
  // added but the unchecked ones.
  bool Straight(Point end) const {
    if (!usable_ || !Sane(end)) return false;
    const double dx = end.x - from_.x, dy = end.y - from_.y;
    // Every point passed over must also lie short of the end, where the distance is the line's
    // and not the end's.
    return dx >= 1 && dy >= lo_ * dx && dy <= hi_ * dx &&
           farthest2_ < (dx * dx + dy * dy) * (1 - kMargin);
  }

 private:
  static constexpr double kMargin = 1e-3;
  // Within the pictures that can be drawn, where the rounding stays far inside the margin.
  static bool Sane(Point p) { return std::fabs(p.x) < 1e4 && std::fabs(p.y) < 1e4; }

  Point from_;
  double inner_;
  bool usable_;
  bool bounded_ = false;  // a point has narrowed the slopes
  std::size_t added_ = 0, unchecked_ = 0;
  double farthest2_ = 0;
  double lo_ = -std::numeric_limits<double>::infinity(), hi_ = -lo_;
};

double Round1(double v) {
  return std::round(v * 10) / 10;
}

struct Scale {
  double lo = 0, hi = 1, step = 1;
};

Scale ValueScale(double lo, double hi, double wanted) {
  if (!(hi > lo)) {
    const double pad = std::fabs(lo) > 1 ? std::fabs(lo) * 0.1 : 1;
    lo -= pad;
    hi += pad;
  }
  Scale s;
  s.step = NiceStep(hi - lo, wanted);
  s.lo = std::floor(lo / s.step + 1e-9) * s.step;
  s.hi = std::ceil(hi / s.step - 1e-9) * s.step;
  return s;
}

// The chart's window in minutes, made sensible: a window of no width is a minute wide.
std::pair<double, double> Window(const Chart& chart) {
  const double from = std::isfinite(chart.from) ? chart.from : 0;
  double to = std::isfinite(chart.to) ? chart.to : from + 1;
  if (!(to > from)) to = from + 1;
  return {from, to};
}

}  // namespace

bool InWindow(const Chart& chart, double minute) {
  const auto [from, to] = Window(chart);
  return std::isfinite(minute) && minute >= from && minute <= to;
}

// Smooth curves such as a drug's concentration take a handful of points, and no drawn line
// moves by more than its width can show.
std::vector<Point> Straightened(const std::vector<Point>& in) {
  constexpr double kTolerance = 0.2;
  constexpr std::size_t kReach = 64;  // points a straight piece may pass over
  if (in.size() < 3) return in;
  std::vector<Point> out{in.front()};
  std::size_t a = 0;
  while (a + 1 < in.size()) {
    std::size_t c = a + 1;
    Sleeve sleeve(in[a], kTolerance);
    sleeve.Add(in[c]);
    while (c + 1 < in.size() && c - a < kReach) {
      const std::size_t last = sleeve.Straight(in[c + 1]) ? a + sleeve.Unchecked() : c;
      bool straight = true;
      for (std::size_t k = a + 1; k <= last && straight; ++k)
        straight = Near(in[k], in[a], in[c + 1], kTolerance);
      if (!straight) break;
      ++c;
      sleeve.Add(in[c]);
    }
    out.push_back(in[c]);
    a = c;
  }
  return out;
}

double TextWidth(const std::string& utf8, double size) {
  // The stroked font's advances, in its units at size 12, scaled to the text's size; every
  // character beyond ASCII counts as one.
  std::string ascii;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    ascii += c < 0x80 ? static_cast<char>(c) : 'n';
  }
  return platform::SmallTextWidth(ascii, 12) * HersheyScale(size);
}

namespace {

// The chart's width: the window, the plot's edges and the legend's room beside it.
struct Across {
  double from = 0, to = 1;                // the window, in minutes
  double left = 0, right = 0, width = 0;  // the plot's, in pixels
  double legend = 0;                      // room right of the plot
  double X(double minute) const { return left + (minute - from) / (to - from) * width; }
};

// The plot ends where the legend begins, which takes the room of its widest label beside a
// short piece of its line, within bounds.
Across AcrossOf(const Chart& chart, double W) {
  double legend = 0;
  for (const Panel& p : chart.panels) {
    for (const Line& l : p.lines)
      legend = std::max({legend, TextWidth(l.label, kLegendSize),
                         TextWidth(l.label + ": no value here", kLegendSize - 1)});
    for (const std::string& n : p.notes) legend = std::max(legend, TextWidth(n, kLegendSize - 1));
  }
  Across across;
  std::tie(across.from, across.to) = Window(chart);
  across.legend = std::clamp(legend + 46, 100.0, W * 0.3);
  across.left = kLeft;
  across.right = W - across.legend;
  across.width = across.right - across.left;
  return across;
}

struct ShownEvents {
  std::vector<const Event*> drawn;   // each with its line, and its number where it finds room
  std::vector<const Event*> listed;  // those the list may take, in order
  std::size_t count = 0;             // in the window, with those left out of the chart
  bool marksOnly = false;            // too many to draw one by one
};

// The events drawn, and those the list takes: the same, or when there are too many to draw one
// by one, the first event of each pixel column, which stands for the column, and the first ones
// of the window for the list.
ShownEvents ShownEventsOf(const Chart& chart, const Across& across, double W) {
  ShownEvents shown;
  for (const Event& e : chart.events)
    if (InWindow(chart, e.minute)) shown.drawn.push_back(&e);
  shown.count = shown.drawn.size() + chart.eventsLeftOut;
  shown.marksOnly = shown.count > kEventsInFull;
  if (!shown.marksOnly) {
    shown.listed = shown.drawn;
    return shown;
  }
  shown.listed.assign(shown.drawn.begin(),
                      shown.drawn.begin() +
                          static_cast<std::ptrdiff_t>(std::min(shown.drawn.size(), kEventsInFull)));
  std::vector<bool> taken(static_cast<std::size_t>(W) + 1, false);
  std::vector<const Event*> marks;
  for (const Event* e : shown.drawn) {
    const auto column =
        static_cast<std::size_t>(std::clamp(std::floor(across.X(e->minute)), 0.0, W));
    if (taken[column]) continue;
    taken[column] = true;
    marks.push_back(e);
  }
  shown.drawn.swap(marks);
  return shown;
}

struct LabelRows {
  std::vector<int> of;  // each drawn event's row, -1 for a mark that goes without its number
  int count = 0;
};

// Event labels in rows over the panels, each in the first row where it meets no other. A mark
// whose number finds no room goes without one.
LabelRows PlaceLabels(const ShownEvents& shown, const Across& across) {
  const std::vector<const Event*>& events = shown.drawn;
  LabelRows rows;
  rows.of.assign(events.size(), 0);
  std::vector<double> rowEnd;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string number = IntegerText(events[i]->number);
    const double half = TextWidth(number, kLabelSize) / 2 + 2;
    const double x = across.X(events[i]->minute);
    std::size_t r = 0;
    while (r < rowEnd.size() && rowEnd[r] > x - half) ++r;
    if (r == rowEnd.size()) {
      if (shown.marksOnly && r >= 4) {
        rows.of[i] = -1;
        continue;
      }
      if (r >= 4) {  // four rows at most: a crowd of labels then shares the least full one
        r = static_cast<std::size_t>(std::min_element(rowEnd.begin(), rowEnd.end()) -
                                     rowEnd.begin());
      } else {
        rowEnd.push_back(0);
      }
    }
    rowEnd[r] = std::max(rowEnd[r], x + half);
    rows.of[i] = static_cast<int>(r);
  }
  rows.count = static_cast<int>(rowEnd.size());
  return rows;
}

struct ListPlan {
  std::size_t columns = 1, rows = 0;
  std::size_t listed = 0;  // events written out; the rest are counted
  double height = 0;
};

// The list of events under the time axis, in as many columns as it takes to stay within a third
// of the height; what does not fit is counted at its end.
ListPlan PlanList(const Chart& chart, const ShownEvents& shown, double W, double H) {
  ListPlan plan;
  const std::size_t count = shown.count;
  if (!chart.eventList || count == 0) return plan;
  const double maxHeight = H / 3;
  const std::size_t maxColumns =
      std::max<std::size_t>(1, static_cast<std::size_t>((W - 2 * 10) / 260));
  // Rows the list takes in `columns` columns.
  const auto rowsIn = [&](std::size_t columns) {
    const std::size_t rows = (count + columns - 1) / columns;  // rounded up
    return static_cast<double>(rows);
  };
  while (plan.columns < maxColumns && rowsIn(plan.columns) * kListLine + 8 > maxHeight)
    ++plan.columns;
  const std::size_t fitRows =
      std::max<std::size_t>(1, static_cast<std::size_t>((maxHeight - 8) / kListLine));
  plan.rows = std::min(fitRows, (count + plan.columns - 1) / plan.columns);
  plan.listed = std::min(count, plan.rows * plan.columns);
  if (plan.listed < count) plan.listed = plan.rows * plan.columns - 1;  // room for "+N more"
  plan.listed = std::min(plan.listed, shown.listed.size());
  plan.height = static_cast<double>(plan.rows) * kListLine + 8;
  return plan;
}

// The chart's height: the panels between the event labels and the time axis.
struct Down {
  double top = 0;
  double panelHeight = 0;
  double lastBottom = 0;  // of the last panel, where the time axis runs
  double PanelTop(std::size_t p) const {
    return top + static_cast<double>(p) * (panelHeight + kPanelGap);
  }
};

Down DownOf(const Chart& chart, const LabelRows& labels, const ListPlan& list, double H) {
  constexpr double kAxisRoom = 38;
  Down down;
  down.top = 10 + labels.count * kLabelRow + (labels.count > 0 ? 4 : 0);
  const double bottom = H - kAxisRoom - list.height;
  const std::size_t panelCount = std::max<std::size_t>(chart.panels.size(), 1);
  down.panelHeight =
      std::max(20.0, (bottom - down.top - kPanelGap * static_cast<double>(panelCount - 1)) /
                         static_cast<double>(panelCount));
  down.lastBottom = down.top + static_cast<double>(panelCount) * down.panelHeight +
                    kPanelGap * static_cast<double>(panelCount - 1);
  return down;
}

// The time axis's ticks, in minutes.
std::vector<double> TimeTicks(const Across& across) {
  const double minuteStep = MinuteStep(across.to - across.from, across.width);
  std::vector<double> ticks;
  const auto firstTick = static_cast<long long>(std::ceil(across.from / minuteStep - 1e-9));
  const auto lastTick = static_cast<long long>(std::floor(across.to / minuteStep + 1e-9));
  for (long long k = firstTick; k <= lastTick; ++k)
    ticks.push_back(static_cast<double>(k) * minuteStep);
  return ticks;
}

void DrawEventLines(Scene& scene, const ShownEvents& shown, const Across& across,
                    const Down& down) {
  for (const Event* e : shown.drawn) {
    const double x = Round1(across.X(e->minute));
    scene.shapes.push_back(
        LineShape(x, down.top - 2, x, down.lastBottom, kEventGrey, 0.8, "event"));
  }
}

// One panel's place and value scale.
struct PanelBox {
  double y0 = 0, y1 = 0, height = 0;
  Scale scale;
  double Y(double v) const { return y1 - (v - scale.lo) / (scale.hi - scale.lo) * (y1 - y0); }
};

// The vertical grid of the time ticks, then the value axis's grid, ticks and numbers.
void DrawGrid(Scene& scene, const Across& across, const PanelBox& box,
              const std::vector<double>& ticks, bool anyValue) {
  for (double m : ticks)
    scene.shapes.push_back(
        LineShape(Round1(across.X(m)), box.y0, Round1(across.X(m)), box.y1, kGrid, 1, "grid"));
  if (!anyValue) return;
  const Scale& s = box.scale;
  const int decimals = DecimalsOf(s.step);
  const int count = static_cast<int>(std::lround((s.hi - s.lo) / s.step));
  for (int k = 0; k <= count; ++k) {
    const double v = s.lo + k * s.step;
    const double y = Round1(box.Y(v));
    if (k > 0 && k < count)
      scene.shapes.push_back(LineShape(across.left, y, across.right, y, kGrid, 1, "grid"));
    scene.shapes.push_back(LineShape(across.left - 4, y, across.left, y, kFrame, 1, "tick"));
    scene.shapes.push_back(
        TextShape(across.left - 6, y + 4, FixedText(v, decimals), kTickSize, Anchor::End));
  }
}

void DrawUnit(Scene& scene, const Panel& panel, const PanelBox& box) {
  if (panel.unit.empty()) return;
  Shape unit = TextShape(14, (box.y0 + box.y1) / 2, Fitted(panel.unit, kTickSize, box.height),
                         kTickSize, Anchor::Middle);
  unit.bold = true;
  unit.upright = true;
  unit.role = "unit";
  scene.shapes.push_back(unit);
}

std::uint8_t LineColour(const Line& line) {
  return static_cast<std::uint8_t>(kFirstLineColour + std::clamp(line.colour, 0, kStyleCount - 1));
}

// A line's runs in pixels, thinned to what the eye can tell apart.
Shape LinePath(const Line& line, const std::vector<std::vector<Point>>& runs, const Across& across,
               const PanelBox& box) {
  Shape path;
  path.kind = Shape::Kind::Path;
  path.colour = LineColour(line);
  path.width = 1.6;
  path.dash = std::clamp(line.dash, 0, kStyleCount - 1);
  path.role = "line";
  path.text = line.label;
  for (const auto& run : runs) {
    std::vector<Point> px;
    px.reserve(run.size());
    for (const Point& pt : run) px.push_back({across.X(pt.x), box.Y(pt.y)});
    std::vector<Point> thin = Straightened(Thinned(px));
    for (Point& pt : thin) pt = {Round1(pt.x), Round1(pt.y)};
    if (!thin.empty()) path.runs.push_back(std::move(thin));
  }
  return path;
}

// A legend entry: a piece of the line and the label.
void DrawLegendEntry(Scene& scene, const Line& line, const Across& across, double y) {
  Shape sample = LineShape(across.right + 10, y - 4, across.right + 34, y - 4, LineColour(line),
                           1.6, "legend-line");
  sample.dash = std::clamp(line.dash, 0, kStyleCount - 1);
  scene.shapes.push_back(sample);
  Shape label = TextShape(across.right + 40, y, Fitted(line.label, kLegendSize, across.legend - 44),
                          kLegendSize, Anchor::Start);
  label.role = "legend";
  scene.shapes.push_back(label);
}

// The panel's notes in the legend, its own and those of lines without a value in the window.
void DrawNotes(Scene& scene, const std::vector<std::string>& notes, const Across& across,
               double y) {
  for (const std::string& note : notes) {
    Shape n = TextShape(across.right + 10, y, Fitted(note, kLegendSize - 1, across.legend - 14),
                        kLegendSize - 1, Anchor::Start, kEventGrey);
    n.role = "note";
    scene.shapes.push_back(n);
    y += 14;
  }
}

// The lines within the window, and the span of their values.
struct PanelRuns {
  std::vector<std::vector<std::vector<Point>>> of;  // each line's runs
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  bool AnyValue() const { return lo <= hi; }
};

PanelRuns RunsOf(const Panel& panel, const Across& across) {
  PanelRuns runs;
  for (const Line& line : panel.lines) {
    runs.of.push_back(Runs(line, across.from, across.to));
    for (const auto& run : runs.of.back())
      for (const Point& pt : run) {
        runs.lo = std::min(runs.lo, pt.y);
        runs.hi = std::max(runs.hi, pt.y);
      }
  }
  return runs;
}

void DrawPanel(Scene& scene, const Panel& panel, const Across& across, PanelBox box,
               const std::vector<double>& ticks) {
  const PanelRuns runs = RunsOf(panel, across);
  const bool anyValue = runs.AnyValue();
  if (anyValue) box.scale = ValueScale(runs.lo, runs.hi, std::clamp(box.height / 30, 1.5, 6.0));
  DrawGrid(scene, across, box, ticks, anyValue);
  DrawUnit(scene, panel, box);
  // The frame, then the lines over it, so that a value at the scale's end stays in sight.
  scene.shapes.push_back(
      RectShape(across.left, box.y0, across.width, box.height, kFrame, 1, "panel"));
  double legendY = box.y0 + 13;
  std::vector<std::string> notes = panel.notes;
  for (std::size_t l = 0; l < panel.lines.size(); ++l) {
    const Line& line = panel.lines[l];
    if (runs.of[l].empty()) {
      notes.push_back(line.label + ": no value here");
      continue;
    }
    scene.shapes.push_back(LinePath(line, runs.of[l], across, box));
    DrawLegendEntry(scene, line, across, legendY);
    legendY += 15;
  }
  DrawNotes(scene, notes, across, legendY);
  if (!anyValue && notes.empty())
    scene.shapes.push_back(TextShape((across.left + across.right) / 2, (box.y0 + box.y1) / 2 + 4,
                                     "no values in this window", kLegendSize, Anchor::Middle,
                                     kEventGrey));
}

// The time axis under the last panel: minutes from the start, the clock time below them.
void DrawTimeAxis(Scene& scene, const std::vector<double>& ticks, const Across& across, double y) {
  for (double m : ticks) {
    const double x = Round1(across.X(m));
    scene.shapes.push_back(LineShape(x, y, x, y + 4, kFrame, 1, "tick"));
    scene.shapes.push_back(
        TextShape(x, y + 15, IntegerText(std::llround(m)), kTickSize, Anchor::Middle));
    scene.shapes.push_back(TextShape(x, y + 28, ClockText(std::llround(m * 60)), kTickSize - 1,
                                     Anchor::Middle, kEventGrey));
  }
  scene.shapes.push_back(TextShape(across.left - 30, y + 15, "min", kTickSize, Anchor::End));
  scene.shapes.push_back(
      TextShape(across.left - 30, y + 28, "clock", kTickSize - 1, Anchor::End, kEventGrey));
}

// The events' numbers over the panels, each linked to its row in a page's list.
void DrawEventLabels(Scene& scene, const ShownEvents& shown, const LabelRows& rows,
                     const Across& across, double top) {
  for (std::size_t i = 0; i < shown.drawn.size(); ++i) {
    if (rows.of[i] < 0) continue;
    const Event& e = *shown.drawn[i];
    const double x = Round1(across.X(e.minute));
    const std::string number = IntegerText(e.number);
    Shape label = TextShape(x, top - 6 - (rows.count - 1 - rows.of[i]) * kLabelRow, number,
                            kLabelSize, Anchor::Middle, kBlack);
    label.bold = true;
    label.role = "event-label";
    label.id = "chart-event-" + number;
    label.link = "event-" + number;
    scene.shapes.push_back(label);
  }
}

void DrawEventList(Scene& scene, const ShownEvents& shown, const ListPlan& plan, double W,
                   double H) {
  if (plan.rows == 0) return;
  const double columnWidth = (W - 20) / static_cast<double>(plan.columns);
  const double y0 = H - plan.height + kListLine - 2;
  for (std::size_t i = 0; i < plan.listed; ++i) {
    const std::size_t column = i / plan.rows, row = i % plan.rows;
    const double x = 10 + static_cast<double>(column) * columnWidth;
    const double y = y0 + static_cast<double>(row) * kListLine;
    const Event& e = *shown.listed[i];
    Shape number = TextShape(x + 22, y, IntegerText(e.number), kListSize, Anchor::End);
    number.bold = true;
    scene.shapes.push_back(number);
    scene.shapes.push_back(TextShape(x + 28, y, ClockText(std::llround(e.minute * 60)), kListSize,
                                     Anchor::Start, kEventGrey));
    Shape text =
        TextShape(x + 84, y, Fitted(e.text, kListSize, columnWidth - 90), kListSize, Anchor::Start);
    text.role = "event-text";
    scene.shapes.push_back(text);
  }
  if (plan.listed < shown.count) {
    const std::size_t column = plan.listed / plan.rows, row = plan.listed % plan.rows;
    // Appended in turn rather than "+" + text: g++ 12 in a Release build takes the inlined
    // insert at the front for an overlapping copy and warns of it, wrongly.
    std::string more = "+";
    more += IntegerText(static_cast<long long>(shown.count - plan.listed));
    more += " more events";
    scene.shapes.push_back(TextShape(10 + static_cast<double>(column) * columnWidth + 28,
                                     y0 + static_cast<double>(row) * kListLine, more, kListSize,
                                     Anchor::Start, kEventGrey));
  }
}

}  // namespace

Scene LayOut(const Chart& chart) {
  Scene scene;
  scene.width = std::max(chart.width, 200);
  scene.height = std::max(chart.height, 150);
  const double W = scene.width, H = scene.height;
  scene.shapes.push_back(RectShape(0, 0, W, H, kWhite, 0, "background"));

  const Across across = AcrossOf(chart, W);
  const ShownEvents shown = ShownEventsOf(chart, across, W);
  const LabelRows labels = PlaceLabels(shown, across);
  const ListPlan list = PlanList(chart, shown, W, H);
  const Down down = DownOf(chart, labels, list, H);

  if (chart.panels.empty())
    scene.shapes.push_back(
        TextShape((across.left + across.right) / 2, down.top + down.panelHeight / 2,
                  "No vital sign or drug to show", kLegendSize + 1, Anchor::Middle, kEventGrey));
  // The events' lines and the time ticks' grid first, under everything else.
  DrawEventLines(scene, shown, across, down);
  const std::vector<double> ticks = TimeTicks(across);
  for (std::size_t p = 0; p < chart.panels.size(); ++p) {
    PanelBox box;
    box.y0 = down.PanelTop(p);
    box.y1 = box.y0 + down.panelHeight;
    box.height = down.panelHeight;
    DrawPanel(scene, chart.panels[p], across, box, ticks);
  }
  DrawTimeAxis(scene, ticks, across, down.lastBottom);
  DrawEventLabels(scene, shown, labels, across, down.top);
  DrawEventList(scene, shown, list, W, H);
  return scene;
}

}  // namespace charts
