// The chart's layout, its SVG and its pixels, and the command line of figure and report, on
// small hand-made values.
#include "charts/chart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "charts/raster.hpp"
#include "charts/svg.hpp"
#include "rectool/figure.hpp"
#include "rectool/options.hpp"

namespace {

// Stands for a sample without a value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the smallest useful chart: one panel with one line. minutes and values belong together by
// index, and from and to bound the shown window in minutes.
charts::Chart OnePanel(std::vector<double> minutes, std::vector<double> values, double from,
                       double to) {
  charts::Chart c;
  c.from = from;
  c.to = to;
  charts::Panel p;
  p.unit = "bpm";
  charts::Line l;
  l.label = "Heart Rate";
  l.minutes = std::move(minutes);
  l.values = std::move(values);
  p.lines.push_back(std::move(l));
  c.panels.push_back(std::move(p));
  return c;
}

// Returns pointers into the scene's own shapes, in their order there. The scene must outlive them,
// and adding shapes to it could leave them dangling.
std::vector<const charts::Shape*> WithRole(const charts::Scene& s, const std::string& role) {
  std::vector<const charts::Shape*> found;
  for (const charts::Shape& shape : s.shapes)
    if (shape.role == role) found.push_back(&shape);
  return found;
}

TEST(ChartLayout, NaNBreaksTheLineAndTheWindowCutsItAtItsEdges) {
  // The window starts between 60 and 70 and ends between 95 and 100, halfway each time, so both
  // edges need a value worked out between two samples: 65 and 97.5. The NaN at minute 2 parts the
  // line.
  const charts::Scene s =
      charts::LayOut(OnePanel({0, 1, 2, 3, 4, 5}, {60, 70, kNaN, 80, 95, 100}, 0.5, 4.5));
  const auto lines = WithRole(s, "line");
  ASSERT_EQ(lines.size(), 1u);
  const auto& runs = lines[0]->runs;
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].size(), 2u);  // 65 at the window's start, 70
  ASSERT_EQ(runs[1].size(), 3u);  // 80, 95, 97.5 at its end
  const auto panel = WithRole(s, "panel");
  ASSERT_EQ(panel.size(), 1u);
  // A box holds left, top, width and height in this order.
  const double left = panel[0]->box[0], right = left + panel[0]->box[2];
  EXPECT_NEAR(runs[0].front().x, left, 0.05);
  EXPECT_NEAR(runs[1].back().x, right, 0.05);
  // Five units of value from 65 to 70, ten from 70 to 80, two and a half from 95 to 97.5.
  const double unit = (runs[0][0].y - runs[0][1].y) / 5;
  EXPECT_GT(unit, 0);
  // Compares points of two different runs, which shows that the break did not change the scale.
  EXPECT_NEAR(runs[0][1].y - runs[1][0].y, 10 * unit, 0.2);
  EXPECT_NEAR(runs[1][1].y - runs[1][2].y, 2.5 * unit, 0.2);
}

TEST(ChartLayout, StraightStretchesTakeTwoPointsAndBendsStay) {
  std::vector<double> minutes, values;
  // 101 samples with the peak at index 50. The only points a straight line cannot replace are the
  // two ends and that peak, hence the three expected below.
  for (int i = 0; i <= 100; ++i) {
    minutes.push_back(i);
    values.push_back(i <= 50 ? i : 100 - i);  // up in a straight line, then down
  }
  const charts::Scene s = charts::LayOut(OnePanel(minutes, values, 0, 100));
  const auto lines = WithRole(s, "line");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0]->runs.size(), 1u);
  const auto& run = lines[0]->runs[0];
  ASSERT_EQ(run.size(), 3u);
  EXPECT_LT(run[1].y, run[0].y);  // the peak, above both ends
  EXPECT_LT(run[1].y, run[2].y);
}

TEST(ChartLayout, ASignWithoutValueInTheWindowIsLeftOutWithANote) {
  charts::Chart c = OnePanel({0, 1, 2}, {70, 72, 74}, 0, 10);
  charts::Line empty;
  empty.label = "CO2 Et";
  empty.minutes = {0, 1, 2};
  // The sign has samples, but all without value; this is not the same as a line with empty lists.
  empty.values = {kNaN, kNaN, kNaN};
  c.panels[0].lines.push_back(empty);
  const charts::Scene s = charts::LayOut(c);
  // The empty sign leaves neither a line nor a legend entry, only the note.
  EXPECT_EQ(WithRole(s, "line").size(), 1u);
  const auto notes = WithRole(s, "note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->text, "CO2 Et: no value here");
  const auto legend = WithRole(s, "legend");
  ASSERT_EQ(legend.size(), 1u);
  EXPECT_EQ(legend[0]->text, "Heart Rate");
}

TEST(ChartLayout, ALongLineIsThinnedButKeepsItsExtremes) {
  std::vector<double> minutes, values;
  for (int i = 0; i < 200000; ++i) {
    minutes.push_back(i / 1000.0);
    // A sine between -1 and 1 with one single sample at 500 and one at -500. Thinning that took
    // every nth sample would most likely lose both.
    values.push_back(i == 123456 ? 500 : i == 654 ? -500 : std::sin(i / 50.0));
  }
  const charts::Scene s = charts::LayOut(OnePanel(minutes, values, 0, 200));
  const auto lines = WithRole(s, "line");
  ASSERT_EQ(lines.size(), 1u);
  std::size_t points = 0;
  // Start values beyond any place in the picture, so the first point replaces both. The smallest y
  // is the highest point.
  double top = 1e9, bottom = -1e9;
  for (const auto& run : lines[0]->runs)
    for (const charts::Point& p : run) {
      ++points;
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  // At most 9600 points may remain of the 200,000: four times two for each of 1200 pixel columns.
  EXPECT_LT(points, 4 * 2 * 1200u);
  const auto panel = WithRole(s, "panel");
  // The scale reaches just beyond the extremes, so the spike and the dip touch the frame's
  // neighbourhood.
  EXPECT_LT(top - panel[0]->box[1], panel[0]->box[3] * 0.15);
  EXPECT_LT(panel[0]->box[1] + panel[0]->box[3] - bottom, panel[0]->box[3] * 0.15);
}

TEST(ChartLayout, EventsGetLinesLabelsAndTheListInTheirNumbers) {
  charts::Chart c = OnePanel({0, 10}, {70, 80}, 0, 10);
  // Number, minute and text. The first two lie 0.01 minutes apart in a window of ten, a thousandth
  // of the width, so their labels would cover each other in one row. The third lies beyond the
  // window and must vanish from lines, labels and list alike.
  c.events = {{1, 2, "Induction"}, {2, 2.01, "Intubated"}, {5, 11, "after the window"}};
  const charts::Scene s = charts::LayOut(c);
  EXPECT_EQ(WithRole(s, "event").size(), 2u);
  const auto labels = WithRole(s, "event-label");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->text, "1");
  // The link names the row with the id event-2 in the report's event table, and the label carries
  // an id of its own; the browser test looks for both kinds in the page.
  EXPECT_EQ(labels[1]->link, "event-2");
  EXPECT_EQ(labels[1]->id, "chart-event-2");
  EXPECT_NE(labels[0]->at.y, labels[1]->at.y);  // two labels at one place stand in two rows
  const auto texts = WithRole(s, "event-text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1]->text, "Intubated");
}

// Past the events drawn one by one, a pixel column draws one mark, numbers stand only where
// they find room, and the list takes the first events and counts the rest, those left out of
// the chart's events included.
TEST(ChartLayout, ManyEventsAreMarksAndTheListCountsThem) {
  for (const std::size_t count : {charts::kEventsInFull, charts::kEventsInFull + 1}) {
    charts::Chart c = OnePanel({0, 10}, {70, 80}, 0, 10);
    c.width = c.height = 8000;
    for (std::size_t i = 0; i < count; ++i)
      c.events.push_back({static_cast<int>(i + 1), static_cast<double>(i % 50) / 5.0,
                          "e" + std::to_string(i + 1)});
    const bool marks = count > charts::kEventsInFull;
    if (marks) c.eventsLeftOut = 3000;
    const charts::Scene s = charts::LayOut(c);
    const auto lines = WithRole(s, "event");
    const auto labels = WithRole(s, "event-label");
    const auto texts = WithRole(s, "event-text");
    if (!marks) {
      EXPECT_EQ(lines.size(), count);
      EXPECT_EQ(labels.size(), count);
      EXPECT_EQ(texts.size(), count);
      continue;
    }
    EXPECT_EQ(lines.size(), 50u);
    EXPECT_LE(labels.size(), 50u);
    EXPECT_EQ(labels.front()->text, "1");
    std::vector<double> rows;
    for (const charts::Shape* l : labels)
      if (std::find(rows.begin(), rows.end(), l->at.y) == rows.end()) rows.push_back(l->at.y);
    EXPECT_LE(rows.size(), 4u);
    ASSERT_EQ(texts.size(), charts::kEventsInFull);
    EXPECT_EQ(texts.front()->text, "e1");
    EXPECT_EQ(texts.back()->text, "e2000");
    const auto more = std::find_if(s.shapes.begin(), s.shapes.end(), [](const charts::Shape& x) {
      return x.text.find("more events") != std::string::npos;
    });
    ASSERT_NE(more, s.shapes.end());
    EXPECT_EQ(more->text, "+3001 more events");
  }
}

TEST(ChartLayout, OddInputStillGivesAChart) {
  // Cases that could lead to a division by zero or to NaN: no panel at all, a window of no width,
  // no value with no window, a flat line whose values span nothing, and huge values of both signs
  // at one minute.
  for (const charts::Chart& c :
       {charts::Chart{}, OnePanel({}, {}, 5, 5), OnePanel({1, 2}, {kNaN, kNaN}, kNaN, kNaN),
        OnePanel({1, 2}, {3, 3}, 0, 10), OnePanel({1, 1, 1}, {1e30, -1e30, 0}, 0, 2)}) {
    const charts::Scene s = charts::LayOut(c);
    EXPECT_GE(s.width, 200);
    EXPECT_FALSE(charts::SvgFile(s, "t").empty());
    EXPECT_FALSE(charts::PngFile(s).empty());
  }
}

TEST(ChartRaster, PointsFarOutsideOrNotANumberDrawNothing) {
  charts::Scene s;
  s.width = 300;
  s.height = 200;
  charts::Shape path;
  // Between the two good points stand a NaN and a place far outside, so no two good points are
  // neighbours; the second run is a single point far to the left. Casting such numbers to int
  // unchecked would be undefined behaviour.
  path.runs = {{{10, 10}, {kNaN, 20}, {1e300, -1e300}, {20, 20}}, {{-1e9, 5}}};
  s.shapes.push_back(path);
  const charts::Raster r = charts::Rasterise(s);
  std::size_t ink = 0;
  for (std::uint8_t p : r.pixels) ink += p != charts::kWhite;
  EXPECT_EQ(ink, 0u);
}

TEST(ChartSvg, TextIsEscapedAndBrokenBytesReplaced) {
  // The expected \xEF\xBF\xBD is the replacement character U+FFFD in UTF-8. Control characters,
  // the tab included, get one each, and a broken sequence gets one for each of its bytes. Valid
  // sequences of two, three and four bytes pass unchanged.
  const struct {
    std::string in, out;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
      {"\x01tab\t", "\xEF\xBF\xBDtab\xEF\xBF\xBD"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(charts::Escaped(c.in), c.out) << c.in;
  charts::Chart chart = OnePanel({0, 1}, {1, 2}, 0, 1);
  chart.events = {{1, 0.5, "<b>&"}};
  const std::string svg = charts::SvgFile(charts::LayOut(chart), "<title>");
  // The event's text is checked with its closing tag, so it must stand escaped as the content of a
  // text element.
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;</text>"), std::string::npos);
  EXPECT_NE(svg.find("<title>&lt;title&gt;</title>"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
}

TEST(ChartSvg, PathsAreRelativeStepsInTenths) {
  // Three points at known places: the path's steps must add up to the laid-out points.
  const charts::Scene s = charts::LayOut(OnePanel({0, 1, 2}, {10, 20, 15}, 0, 2));
  const charts::Shape* line = WithRole(s, "line")[0];
  const std::string svg = charts::SvgFile(s, "t");
  const std::size_t at = svg.find("<path class=\"line\"");
  ASSERT_NE(at, std::string::npos);
  // The 5 skips the space, d, equals sign, quote and M, so the path text begins with the first
  // number.
  const std::size_t d = svg.find(" d=\"M", at) + 5;
  const std::string path = svg.substr(d, svg.find('"', d) - d);
  // "x y" after the move, then "l" and the first step "dx dy".
  char* end = nullptr;
  // strtod skips leading blanks and sets end behind the number, so each call goes on where the
  // last one stopped.
  const double x = std::strtod(path.c_str(), &end);
  const double y = std::strtod(end, &end);
  ASSERT_EQ(*end, 'l') << path;
  const double dx = std::strtod(end + 1, &end);
  const double dy = std::strtod(end, &end);
  // The start is printed in full and must read back exactly. The next point is a sum of two parsed
  // numbers and may be off in the last bits, hence the small tolerance below.
  EXPECT_DOUBLE_EQ(x, line->runs[0][0].x);
  EXPECT_DOUBLE_EQ(y, line->runs[0][0].y);
  EXPECT_NEAR(x + dx, line->runs[0][1].x, 1e-9);
  EXPECT_NEAR(y + dy, line->runs[0][1].y, 1e-9);
  for (const charts::Point& p : line->runs[0]) {
    // The laid-out points themselves lie on whole tenths. Steps written in tenths therefore lose
    // nothing, and no error builds up along a long path.
    EXPECT_DOUBLE_EQ(p.x * 10, std::round(p.x * 10));
    EXPECT_DOUBLE_EQ(p.y * 10, std::round(p.y * 10));
  }
}

TEST(ChartRaster, EveryPointOfALineIsDrawnInItsColour) {
  charts::Chart c = OnePanel({0, 1, 2, 3, 4}, {60, 90, 75, 120, 100}, 0, 4);
  // Not the default first colour on purpose of the check below: the pixel must hold
  // kFirstLineColour + 2, an index and not an RGB value.
  c.panels[0].lines[0].colour = 2;
  const charts::Scene s = charts::LayOut(c);
  const charts::Raster r = charts::Rasterise(s);
  ASSERT_EQ(r.width, 1200);
  ASSERT_EQ(r.height, 800);
  const auto line = WithRole(s, "line")[0];
  for (const charts::Point& p : line->runs[0]) {
    // A point on the right edge could fall on column 1200, one past the last, so it is held to
    // 1199.
    const int x = static_cast<int>(std::floor(std::min(p.x, 1199.0)));
    const int y = static_cast<int>(std::floor(p.y));
    bool found = false;
    // One pixel of tolerance on each side, since the point's own pixel may differ from the drawn
    // one by rounding.
    for (int j = y - 1; j <= y + 1; ++j)
      for (int i = x - 1; i <= x + 1; ++i)
        found = found || r.At(i, j) == charts::kFirstLineColour + 2;
    EXPECT_TRUE(found) << p.x << "," << p.y;
  }
  EXPECT_EQ(r.At(2, 2), charts::kWhite);
  const std::string png = charts::PngFile(s);
  // The first byte of a PNG file is not a letter; the name follows it at positions 1 to 3.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(ChartOptions, TimesAndRanges) {
  const auto bounds = rectool::ParseRanges("SpO2<92.5,abp<60,hr>130,abp_sys>180", nullptr);
  ASSERT_TRUE(bounds);
  ASSERT_EQ(bounds->size(), 4u);
  EXPECT_EQ((*bounds)[0].column, "spo2");
  EXPECT_TRUE((*bounds)[0].below);
  EXPECT_EQ((*bounds)[0].value, 92.5);
  EXPECT_EQ((*bounds)[1].column, "abp_mean");
  EXPECT_EQ((*bounds)[2].column, "hr");
  EXPECT_FALSE((*bounds)[2].below);
  EXPECT_EQ((*bounds)[3].column, "abp_sys");
  std::string bad;
  EXPECT_FALSE(rectool::ParseRanges("hr<50,pulse>3", &bad));
  EXPECT_EQ(bad, "pulse>3");
  EXPECT_FALSE(rectool::ParseRanges("hr=50", &bad));
  EXPECT_FALSE(rectool::ParseRanges("hr<", &bad));
}

TEST(ChartOptions, CommandLinesOfFigureAndReport) {
  const struct {
    std::vector<std::string> args;
    int code;  // -1: accepted
  } cases[] = {
      {{"figure", "R.DAT", "-o", "a.svg"}, -1},
      {{"figure", "R.DAT", "-o", "a.PNG", "--events", "--size", "800x600"}, -1},
      {{"figure", "R.DAT", "-o", "a.pdf"}, 2},
      {{"figure", "R.DAT"}, 2},
      {{"figure", "R.DAT", "-o", "a.svg", "--size", "10x10"}, 2},
      {{"figure", "R.DAT", "-o", "a.svg", "--from", "20", "--to", "10"}, 2},
      {{"figure", "R.DAT", "-o", "a.svg", "--drugs", "propofol,aspirin"}, 2},
      {{"report", "R.DAT", "-o", "a.html", "--range", "spo2<94"}, -1},
      {{"report", "--out", "d"}, -1},
      {{"report"}, 2},
      {{"report", "R.DAT", "--out", "d"}, 2},
      {{"report", "R.DAT", "--range", "spo2=94"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"rectool"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(rectool::ParseCommandLine(args).exitCode, c.code)
        << c.args[0] << " " << c.args.back();
  }
  const rectool::Parsed p =
      rectool::ParseCommandLine({"rectool", "figure", "R.DAT", "-o", "a.svg", "--events",
                                 "Propofol", "--drugs", "none", "--from", "0:10:00"});
  ASSERT_NE(p.OptionsOf<rectool::FigureOptions>(), nullptr) << p.err;
  const rectool::ChartOptions& chart = p.OptionsOf<rectool::FigureOptions>()->chart;
  EXPECT_TRUE(chart.events);
  EXPECT_EQ(chart.eventText, "Propofol");
  ASSERT_TRUE(chart.drugs);
  EXPECT_TRUE(chart.drugs->empty());
  EXPECT_EQ(chart.from, 600.0);
  EXPECT_EQ(chart.signs.count(), 4u);
}

}  // namespace
