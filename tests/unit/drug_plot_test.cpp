// The concentration plot: its mapping, axes, labels, title and curves, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drugview/concentration_plot.hpp"
#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "drugview/plot_screen.hpp"
#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "shell/regions.hpp"
#include "tests/support/held_series.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using drugview::ScreenX;
using drugview::ScreenY;
using platform::HJust;
using platform::VJust;
using Samples = std::vector<std::pair<float, float>>;
using Pixels = std::set<std::pair<int, int>>;

constexpr int kWhite = 15;   // colour slot 3
constexpr int kYellow = 14;  // colour slot 39
constexpr int kGrey = 8;     // colour slot 38

TEST(PlotMapping, RoundsOnceWithTiesToEven) {
  drugview::SetPlotArea(0, 0, 100, 100);
  drugview::SetPlotWindow(0, 200, 0, 100);  // half a pixel per unit across, one pixel up
  EXPECT_EQ(ScreenX(1), 0);
  EXPECT_EQ(ScreenX(3), 2);
  EXPECT_EQ(ScreenX(5), 2);
  EXPECT_EQ(ScreenX(7), 4);
  EXPECT_EQ(ScreenX(-3), -2);
  EXPECT_EQ(ScreenY(0.5f), 100);
  EXPECT_EQ(ScreenY(1.5f), 98);
  EXPECT_EQ(ScreenY(200), -100);

  // The plot's own area, at points near a half. The scale is stored in single precision, and
  // scale * x + 42 is rounded only once:
  // - 30 min: scale 18.5333328247..., so 18.75 min lies at 389.4999904...: 389, not the 389.5
  //   (and so 390) that a product rounded to single would give;
  // - 200 s: window 3.33333325 min, scale 166.800003..., so 1.25 min lies at 250.5000038...: 251;
  // - 10 min: scale 55.5999984..., so 1.25 min lies at 111.4999981...: 111.
  drugview::SetPlotArea(42, 260, 598, 320);
  drugview::SetPlotWindow(0, 30, 0, 1);
  EXPECT_EQ(ScreenX(18.75f), 389);
  drugview::SetPlotWindow(0, 200.0f / 60.0f, 0, 1);
  EXPECT_EQ(ScreenX(1.25f), 251);
  drugview::SetPlotWindow(0, 10, 0, 1);
  EXPECT_EQ(ScreenX(1.25f), 111);
  EXPECT_EQ(ScreenX(0), 42);
  EXPECT_EQ(ScreenX(10), 598);
  EXPECT_EQ(ScreenY(0), 320);
  EXPECT_EQ(ScreenY(1), 260);

  // Far outside: the ends of the 16-bit range, never a wrap.
  EXPECT_EQ(ScreenY(1e30f), -32768);
  EXPECT_EQ(ScreenY(-1e30f), 32767);
  EXPECT_EQ(ScreenY(std::numeric_limits<float>::quiet_NaN()), -32768);
}

TEST(PlotMapping, PowerOfTen) {
  const std::vector<std::pair<float, int>> cases = {
      {0.0f, 0},
      {5.3f, 0},
      {1.0f, 0},
      {9.99f, 0},
      {10.0f, 1},
      {1000.0f, 3},
      {0.5f, -1},
      {0.87f, -1},
      {0.05f, -2},
      {-0.5f, -1},
      {-20.0f, 1},
      // The single values nearest 0.1 and 0.001 lie just above them, the one nearest 0.01 just
      // below: the rule takes one more decade for exact powers of ten below 1.
      {0.1f, -1},
      {0.001f, -3},
      {0.01f, -3},
      {std::numeric_limits<float>::infinity(), 0}};
  for (const auto& [v, e] : cases) EXPECT_EQ(drugview::PowerOfTen(v), e) << v;
}

TEST(PlotMapping, ConcentrationLabels) {
  EXPECT_EQ(drugview::ConcentrationLabel(0.00025f, -3), " 0.25");
  EXPECT_EQ(drugview::ConcentrationLabel(0.001f, -3), " 1.00");
  EXPECT_EQ(drugview::ConcentrationLabel(12.5f, 1), " 1.25");
  EXPECT_EQ(drugview::ConcentrationLabel(2.5f, 0), " 2.50");
  EXPECT_EQ(drugview::ConcentrationLabel(0.435f, -1), " 4.35");
  EXPECT_EQ(drugview::ConcentrationLabel(123.456f, 0), "123.46");  // wider than 5: in full
}

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHost();
    shell::blackAndWhite = false;
    shell::ComputeColourScheme();
    shell::UseProgram(drugview::DrugDataProgram());
    platform::ResetGraphicsState();
    drugview::ClearDrugIndex();
    platform::SetFillColour(7);
    platform::Bar(0, 0, 639, 349);
  }
  void TearDown() override { drugview::ClearDrugIndex(); }

  // Holds one drug's series, as the list would after a pick, and plots it.
  void Plot(int drug, std::int32_t length, std::int32_t start, const Samples& series) {
    Hold(drug, length, start, series);
    drugview::PlotDrug(static_cast<std::int8_t>(drug));
  }
  void Hold(int drug, std::int32_t length, std::int32_t start, const Samples& series) {
    ASSERT_TRUE(held.Hold(drug, length, start, series));
  }

  // The pixels that `text` sets in the small font at (x, y) with the given justification,
  // found by drawing it alone on a cleared screen.
  static Pixels TextPixels(int x, int y, HJust h, VJust v, const std::string& text) {
    const std::string saved = testsupport::ScreenCopy();
    platform::TheScreen().pixels.fill(0);
    platform::SetColour(kWhite);
    platform::SetTextStyle(platform::Font::Small, 4);
    platform::SetTextJustify(h, v);
    platform::OutTextXY(x, y, text);
    Pixels lit = ColourIn(0, 0, 639, 349, kWhite);
    platform::ResetGraphicsState();
    std::copy(saved.begin(), saved.end(), platform::TheScreen().pixels.begin());
    return lit;
  }
  static int SmallWidth(const std::string& text) {
    platform::SetTextStyle(platform::Font::Small, 4);
    const int w = platform::TextWidth(text);
    platform::SetTextStyle(platform::Font::Default, 1);
    return w;
  }
  static Pixels ColourIn(int left, int top, int right, int bottom, int colour) {
    Pixels out;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (testsupport::Pixel(x, y) == colour) out.insert({x, y});
    return out;
  }
  static Pixels Within(const Pixels& p, int left, int top, int right, int bottom) {
    Pixels out;
    for (const auto& xy : p)
      if (xy.first >= left && xy.first <= right && xy.second >= top && xy.second <= bottom)
        out.insert(xy);
    return out;
  }
  static void Add(Pixels& to, const Pixels& more) { to.insert(more.begin(), more.end()); }
  // The length of the tick that stands on the time axis at x: 0, 4 or 8.
  static int TickAt(int x) {
    int n = 0;
    while (n < 12 && testsupport::Pixel(x, 319 - n) == kWhite) ++n;
    return n;
  }
  // What the strip below the time axis must show: the minute labels and the caption.
  static Pixels BelowAxis(const std::vector<int>& labelled) {
    Pixels expected =
        TextPixels(320, 320 + 7 + 2, HJust::Centre, VJust::Top, "Time (min)");  // 7: "1" high
    for (int minute : labelled) {
      const std::string text = std::to_string(minute);
      Add(expected, TextPixels(ScreenX(static_cast<float>(minute)) - SmallWidth(text) / 2, 320,
                               HJust::Left, VJust::Top, text));
    }
    return Within(expected, 11, 321, 629, 339);
  }

  // What the plot writes left of the concentration axis and above the area: the labels, the
  // power-of-ten note when there is an exponent, and the title.
  struct Expected {
    std::vector<std::pair<std::string, int>> labels;  // text and the y of its tick
    std::string exponent;                             // empty: no note
    std::string title;
    Pixels Lit() const {
      Pixels all = TextPixels(320, 256, HJust::Centre, VJust::Bottom, title);
      for (const auto& [text, y] : labels)
        Add(all, TextPixels(42 - SmallWidth(text) - 4, y, HJust::Left, VJust::Centre, text));
      if (!exponent.empty()) {
        Add(all, TextPixels(42, 256, HJust::Centre, VJust::Bottom, "x10"));
        Add(all, TextPixels(42 + SmallWidth("x10") / 2 + 4, 256 - 7 / 2, HJust::Centre,
                            VJust::Bottom, exponent));
      }
      Pixels out = Within(all, 11, 241, 37, 339);
      Add(out, Within(all, 11, 241, 629, 259));
      return out;
    }
  };
  static Pixels TextLeftOfTheAxisAndAbove() {
    Pixels out = ColourIn(11, 241, 37, 339, kWhite);
    Add(out, ColourIn(11, 241, 629, 259, kWhite));
    return out;
  }

  testsupport::HeldSeries held;
};

TEST_F(PlotTest, PanelFrameAxesAndState) {
  shell::ShowPointer();
  ASSERT_TRUE(platform::PointerVisible());
  Plot(16, 600, 0, {{1, 1}, {1, 1}});
  EXPECT_TRUE(shell::regions[shell::kPlotPanel].active);
  EXPECT_TRUE(testsupport::AllColour(10, 240, 630, 240, kWhite));
  EXPECT_TRUE(testsupport::AllColour(10, 340, 630, 340, kWhite));
  EXPECT_TRUE(testsupport::AllColour(10, 240, 10, 340, kWhite));
  EXPECT_TRUE(testsupport::AllColour(630, 240, 630, 340, kWhite));
  EXPECT_EQ(testsupport::Pixel(11, 241), kGrey);
  EXPECT_EQ(testsupport::Pixel(629, 339), kGrey);
  EXPECT_EQ(testsupport::Pixel(9, 239), 7);                        // nothing outside the panel
  EXPECT_TRUE(testsupport::AllColour(42, 320, 598, 320, kWhite));  // time axis
  EXPECT_TRUE(testsupport::AllColour(42, 261, 42, 320, kWhite));   // concentration axis
  // The standing drawing state is back.
  EXPECT_EQ(platform::CurrentFont(), platform::Font::Default);
  EXPECT_TRUE(platform::PointerVisible());
}

struct TickCase {
  const char* what;
  std::int32_t length;
  std::vector<int> labelled;
  std::vector<int> shortTicks;
};

TEST_F(PlotTest, TimeTicksFollowTheRecordingLength) {
  auto every = [](int from, int to, int step, int skip = 0) {
    std::vector<int> v;
    for (int i = from; i <= to; i += step)
      if (skip == 0 || i % skip != 0) v.push_back(i);
    return v;
  };
  const std::vector<TickCase> cases = {
      {"9 min 59 s", 599, every(1, 9, 1), {}},
      {"10 min", 600, every(1, 10, 1), {}},
      {"under a minute", 59, {}, {}},
      {"an hour", 3600, every(10, 60, 10), every(1, 60, 1, 10)},
      {"61 min", 3660, every(15, 60, 15), every(5, 61, 5, 15)},
      {"2 h", 7200, every(30, 120, 30), every(10, 120, 10, 30)},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Bar(0, 0, 639, 349);
    Plot(16, c.length, 0, {{1, 0.5f}, {1, 0.5f}});
    const int n = static_cast<int>(c.length / 60);
    std::set<int> seen;  // minutes whose tick was checked
    for (int minute = 1; minute <= n; ++minute) {
      const bool labelled = std::count(c.labelled.begin(), c.labelled.end(), minute) > 0;
      const bool isShort = std::count(c.shortTicks.begin(), c.shortTicks.end(), minute) > 0;
      EXPECT_EQ(TickAt(ScreenX(static_cast<float>(minute))), labelled  ? 8
                                                             : isShort ? 4
                                                                       : 0)
          << "minute " << minute;
    }
    EXPECT_EQ(TickAt(42), 12) << "minute 0 is the concentration axis, no tick";
    EXPECT_EQ(ColourIn(11, 321, 629, 339, kWhite), BelowAxis(c.labelled));
  }
}

TEST_F(PlotTest, AllZeroSeriesGetsTheSmallestScale) {
  Plot(16, 600, 0, {{0, 0}, {-1, 0}, {0, 0}});
  // Labels at the even eighths of 0.001, as multiples of 10^-3, right-aligned against the ticks;
  // the note "x10" centred on the axis above the area with its exponent raised to its right;
  // the title centred over the area.
  EXPECT_EQ(TextLeftOfTheAxisAndAbove(),
            (Expected{{{" 0.25", 305}, {" 0.50", 290}, {" 0.75", 275}, {" 1.00", 260}},
                      "-3",
                      "Plasma/Effect Concentration Fentanyl mcg/cc"}
                 .Lit()));
  for (int y : {305, 290, 275, 260}) EXPECT_TRUE(testsupport::AllColour(38, y, 42, y, kWhite)) << y;
  EXPECT_EQ(testsupport::Pixel(41, 312), kGrey);  // odd eighths get no tick
  EXPECT_EQ(testsupport::Pixel(41, 282), kGrey);
}

TEST_F(PlotTest, InhaledAgentUsesItsFactorAndTheAlveolarTitle) {
  // Halothane stored at most 0.02: the axis goes to 0.87, noted as 10^-1.
  Plot(2, 600, 0, {{0.02f, 0.01f}, {0.01f, 0.0f}});
  EXPECT_EQ(drugview::plotWindow.worldTop, 0.87f);
  EXPECT_EQ(TextLeftOfTheAxisAndAbove(),
            (Expected{{{" 2.18", 305}, {" 4.35", 290}, {" 6.52", 275}, {" 8.70", 260}},
                      "-1",
                      "Alveolar Concentration Halothane  % "}
                 .Lit()));
  // The first sample is at the top of the area: the solid curve starts there.
  EXPECT_EQ(testsupport::Pixel(43, 260), kYellow);
}

TEST_F(PlotTest, MaximumBetweenOneAndTenHasNoNote) {
  Plot(16, 600, 0, {{5.3f, 0}, {2, 0}});
  EXPECT_EQ(TextLeftOfTheAxisAndAbove(),
            (Expected{{{" 1.33", 305}, {" 2.65", 290}, {" 3.97", 275}, {" 5.30", 260}},
                      "",
                      "Plasma/Effect Concentration Fentanyl mcg/cc"}
                 .Lit()));
}

TEST_F(PlotTest, SolidPlasmaAndDottedEffectCurves) {
  // Two samples 5 minutes apart: one segment each, from x 42 to x 320. The plasma value is the
  // maximum (y 260); the effect is twice it, so its curve runs 60 pixels above the area, above
  // the panel itself.
  Plot(16, 600, 0, {{1, 2}, {1, 2}});
  EXPECT_TRUE(testsupport::AllColour(43, 260, 320, 260, kYellow));
  EXPECT_EQ(testsupport::Pixel(321, 260), kGrey);
  for (int x = 42; x <= 320; ++x)
    EXPECT_EQ(testsupport::Pixel(x, 200), (x - 42) % 4 < 2 ? kYellow : 7) << x;
  EXPECT_EQ(testsupport::Pixel(322, 200), 7);
}

TEST_F(PlotTest, EveryDottedSegmentStartsItsOwnPattern) {
  // Three samples 2.5 min apart: the pattern restarts at x 227, where the second segment
  // starts, so 227 and 228 are both lit.
  Plot(16, 450, 0, {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}});
  const int y = ScreenY(0.5f);
  const int join = ScreenX(2.5f);
  ASSERT_EQ(join, 227);
  for (int x = 42; x <= join; ++x)
    EXPECT_EQ(testsupport::Pixel(x, y), (x - 42) % 4 < 2 ? kYellow : kGrey) << x;
  for (int x = join; x <= ScreenX(5.0f); ++x)
    EXPECT_EQ(testsupport::Pixel(x, y), (x - join) % 4 < 2 ? kYellow : kGrey) << x;
}

TEST_F(PlotTest, CurvesFollowTheTimeBase) {
  // Start at 2 min, 4 samples to the end of a 10 min recording: 2, 4, 6, 8 min.
  Plot(16, 600, 120, {{1, 0}, {0, 0}, {1, 0}, {0, 0}});
  EXPECT_EQ(testsupport::Pixel(ScreenX(2), 260), kYellow);
  EXPECT_EQ(testsupport::Pixel(ScreenX(4), 320), kYellow);
  EXPECT_EQ(testsupport::Pixel(ScreenX(6), 260), kYellow);
  EXPECT_EQ(testsupport::Pixel(ScreenX(8), 320), kYellow);
  EXPECT_EQ(testsupport::Pixel(ScreenX(8) + 1, 320), kWhite);  // the curve ends at 8 min
  EXPECT_EQ(testsupport::Pixel(ScreenX(2) - 1, 260), kGrey);

  // Starting at the end: every sample at 10 min, a vertical run on the last minute.
  platform::Bar(0, 0, 639, 349);
  Plot(16, 600, 600, {{1, 0}, {0.5f, 0}, {0, 0}});
  EXPECT_TRUE(testsupport::AllColour(598, 260, 598, 320, kYellow));
  EXPECT_EQ(testsupport::CountColour(11, 241, 597, 339, kYellow), 0);
}

TEST_F(PlotTest, NothingIsDrawnForADrugThatIsNotHeldOrPresent) {
  Hold(16, 600, 0, {{1, 1}, {1, 1}});
  const std::string before = testsupport::ScreenCopy();
  drugview::PlotDrug(14);  // not present
  drugview::PlotDrug(0);
  drugview::PlotDrug(-5);
  EXPECT_EQ(testsupport::ScreenCopy(), before);
  EXPECT_FALSE(shell::regions[shell::kPlotPanel].active);
}

TEST_F(PlotTest, YMaximumTakesOnlyLargerPlasmaValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<Samples, float>> cases = {
      {{{0.5f, 9}, {2, 9}, {1, 9}}, 2.0f},  // effect never widens the axis
      {{{0, 0}, {0, 0}}, 0.001f},
      {{{-3, 0}, {-1, 0}}, 0.001f},
      {{{nan, 0}, {5, 0}}, 0.001f},  // nothing is greater than a first NaN
      {{{5, 0}, {nan, 0}}, 5.0f},
      // An infinite sample sets no scale; the finite ones do.
      {{{1, 0}, {inf, 0}, {2, 0}}, 2.0f},
      {{{inf, 0}, {3, 0}, {1, 0}}, 3.0f},
      {{{inf, 0}, {inf, 0}}, 0.001f},
      {{{-inf, 0}, {4, 0}}, 4.0f},
  };
  for (const auto& [series, top] : cases) {
    Hold(16, 600, 0, series);
    EXPECT_EQ(drugview::YMaximum(16), top);
  }
  Hold(1, 600, 0, {{0, 0}, {0, 0}});
  EXPECT_EQ(drugview::YMaximum(1), static_cast<float>(0.001f * 55.55L));
  // 1e37 stored Nitrous Oxide is beyond single precision once multiplied by 212.76.
  Hold(4, 600, 0, {{0.01f, 0}, {1e37f, 0}});
  EXPECT_EQ(drugview::YMaximum(4), static_cast<float>(0.01f * 212.76L));
}

TEST_F(PlotTest, AnInfiniteSampleKeepsTheScaleAndIsDrawnAtTheEdge) {
  // As the plot of 5.3 and 2 alone, with a sample between them that runs off the top: from
  // (42, 260) nearly straight up to the screen's top row, then back down near x 413.
  Plot(16, 600, 0, {{5.3f, 0}, {std::numeric_limits<float>::infinity(), 0}, {2, 0}});
  Pixels expected = Expected{{{" 1.33", 305}, {" 2.65", 290}, {" 3.97", 275}, {" 5.30", 260}},
                             "",
                             "Plasma/Effect Concentration Fentanyl mcg/cc"}
                        .Lit();
  std::erase_if(expected, [](const auto& xy) {
    return testsupport::Pixel(xy.first, xy.second) == kYellow;
  });  // where the curve crosses
  EXPECT_EQ(TextLeftOfTheAxisAndAbove(), expected);
  EXPECT_EQ(testsupport::CountColour(41, 0, 44, 239, kYellow), 240);    // up to the top row
  EXPECT_GT(testsupport::CountColour(410, 0, 416, 239, kYellow), 239);  // and back down
  EXPECT_EQ(testsupport::Pixel(ScreenX(20.0f / 3), ScreenY(2)), kYellow);
}

TEST_F(PlotTest, AbsurdValuesAreDrawnWithoutFault) {
  // Values at the ends of the single range put the curves' ends far off the screen, both ways.
  const float big = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Samples series;
  for (int i = 0; i < 2000; ++i)
    series.push_back(i % 2 ? std::pair{big, -big} : std::pair{-big, inf});
  series.push_back({nan, nan});
  series.push_back({-inf, 1e-45f});
  Plot(16, 65535, 0, series);
  EXPECT_TRUE(shell::regions[shell::kPlotPanel].active);
  EXPECT_GT(testsupport::CountColour(11, 241, 629, 339, kYellow), 0);
  Plot(4, 1, 0, series);  // the display factor makes the largest value infinite
  EXPECT_TRUE(shell::regions[shell::kPlotPanel].active);
}

}  // namespace

// The whole screen is drawn only for a real drug that the index offers and whose series is the
// one given; otherwise the screen stays as it was.
TEST_F(PlotTest, TheWholeScreenIsDrawnOnlyForTheDrugOfTheSeries) {
  const auto data = [](int drug, int indexed, int seriesOf) {
    drugview::PlotScreenData d;
    d.drug = drug;
    d.index.recordingLength = 600;
    d.index.present[static_cast<std::size_t>(indexed)] = true;
    d.index.count[static_cast<std::size_t>(indexed)] = 2;
    d.series.loadedDrug = static_cast<std::int8_t>(seriesOf);
    d.series.bufferBytes = 2 * sizeof(drugview::DrugSample);
    d.series.samples = std::make_unique<drugview::DrugSample[]>(2);
    return d;
  };
  const std::string before = testsupport::ScreenCopy();
  for (const auto& [drug, indexed, seriesOf] : std::vector<std::tuple<int, int, int>>{
           {0, 0, 0}, {28, 28, 28}, {11, 12, 11}, {11, 11, 12}, {11, 11, 0}}) {
    EXPECT_FALSE(drugview::DrawPlotScreen(data(drug, indexed, seriesOf))) << drug;
    EXPECT_EQ(testsupport::ScreenCopy(), before) << drug;
  }
  ASSERT_TRUE(drugview::DrawPlotScreen(data(11, 11, 11)));
  EXPECT_NE(testsupport::ScreenCopy(), before);
  EXPECT_EQ(drugview::PickedDrug(), 11);
  EXPECT_EQ(drugview::drugSeries.loadedDrug, 11);
  drugview::ClearDrugSelection();
}
