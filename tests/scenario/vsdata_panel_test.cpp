// The vital-sign list panel of vsdata: its drawing, its tick rules, and the loading that clears
// the ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics.hpp"
#include "shell/regions.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"
#include "vsexport/vital_sign_panel.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;
using Cells = std::vector<std::pair<int, int>>;

constexpr int kFill = 1, kLines = 15, kTitle = 14;

// The panel as it must look, drawn here from literal coordinates, with an "x" in the
// boxes of `ticked`.
void DrawExpectedPanel(const Cells& ticked) {
  static const char* const left[] = {"Heart Rate", "ABP",  "PAP",   "CVP",   "PAOP",
                                     "C.O.",       "RR",   "TV",    "PIP",   "EEP",
                                     "O2 Sat",     "FiO2", "Ag In", "Ag Et", "CO2 Et"};
  static const char* const right[] = {"pH", "PCO2", "PO2", "Glucose", "Temperature"};
  // Filling the whole panel first wipes out the program's own drawing, so a stray pixel it left
  // inside the frame shows up as a difference in PanelIsExactly.
  platform::SetFillColour(kFill);
  platform::Bar(140, 20, 600, 230);
  platform::SetColour(kLines);
  platform::Rectangle(140, 20, 600, 230);
  platform::SetColour(kTitle);
  platform::OutTextXY(148, 40, "VITAL SIGNS");
  platform::OutTextXY(432, 40, "VITAL SIGNS");
  platform::SetColour(kLines);
  for (int i = 0; i < 15; ++i) {
    platform::OutTextXY(172, 52 + 12 * i, left[i]);
    platform::Rectangle(148, 42 + 12 * i, 158, 52 + 12 * i);
  }
  for (int i = 0; i < 5; ++i) {
    platform::OutTextXY(456, 52 + 12 * i, right[i]);
    platform::Rectangle(432, 42 + 12 * i, 442, 52 + 12 * i);
  }
  // Column 1 has the left boxes and column 3 the right ones, with rows counted from 1. Row 3 puts
  // its "x" on baseline 76, the same as the label at index 2 (52 + 12 * 2).
  for (auto [column, row] : ticked)
    platform::OutTextXY(column == 1 ? 149 : 433, 40 + 12 * row, "x");
}

// Whether the list panel shows exactly the expected picture; the screen is left as it was.
bool PanelIsExactly(const Cells& ticked) {
  // The expected panel is painted over the same screen, so the picture must be copied before and
  // put back after, or the rest of the script would go on from the test's drawing.
  const std::string shown = ScreenCopy();
  DrawExpectedPanel(ticked);
  bool same = true;
  for (int y = 20; y <= 230; ++y)
    for (int x = 140; x <= 600; ++x)
      same = same &&
             static_cast<std::uint8_t>(shown[static_cast<std::size_t>(y * 640 + x)]) == Pixel(x, y);
  std::copy(shown.begin(), shown.end(), platform::TheScreen().pixels.begin());
  return same;
}

// Goes by column, then by row, and whole lists are compared, so expected lists must keep that
// order. Column 2 is scanned too, so a tick landing there would not go unseen.
Cells Ticked() {
  Cells ticked;
  for (int column = 1; column <= 3; ++column)
    for (int row = 1; row <= 15; ++row)
      if (vsexport::CellAt(column, row).selected) ticked.emplace_back(column, row);
  return ticked;
}

bool OptionsShown() {
  return shell::regions[shell::kOptionsPanel].active && Pixel(10, 190) == 15;
}

class VitalSignPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    dir.Write("Recorder/R1.DAT", samples::RecorderHeaderBytes(h));
  }
  // The clicks are only queued here; RunVsData plays them, with the checks at their place in
  // between. Choosing the recording clears earlier ticks, so each round of a loop starts from an
  // empty panel.
  static void OpenPanel() {
    ClickMain(1);
    ClickRecording(1);
    ClickMain(2);
  }
  static void Away() { hl::Poll(400, 330); }  // so that no item is highlighted
  WorkDir dir;
};

TEST_F(VitalSignPanelTest, DrawnPixelForPixelWithTheCurrentTicks) {
  OpenPanel();
  Away();
  hl::Check([] {
    EXPECT_TRUE(PanelIsExactly({}));
    EXPECT_FALSE(OptionsShown());
  });
  ClickListCell(1, 1);
  ClickListCell(1, 15);
  ClickListCell(3, 5);
  Away();
  hl::Check([] { EXPECT_TRUE(PanelIsExactly({{1, 1}, {1, 15}, {3, 5}})); });
  // Ticks survive leaving and reopening the panel.
  ClickMain(1);
  ClickMain(2);
  Away();
  hl::Check([] {
    EXPECT_TRUE(PanelIsExactly({{1, 1}, {1, 15}, {3, 5}}));
    EXPECT_FALSE(OptionsShown());
  });
  EXPECT_EQ(RunVsData(), 0);
}

TEST_F(VitalSignPanelTest, WhichClicksTick) {
  // The strip that ticks is wider than the box: (141, 59) lies left of the box of row 2, which
  // spans y 54 to 64, and still ticks it, while (200, 52) on a label does nothing. The options
  // panel depends on a box having been clicked, not on ticks being left: two clicks on one box
  // leave none and still show it.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> clicks;  // screen positions
    Cells ticked;
    bool options;
  } cases[] = {
      {"a label", {{200, 52}, {470, 88}}, {}, false},
      {"right strip beside row 6 and 15", {{437, 108}, {437, 216}}, {}, false},
      {"above the first box and below the last", {{153, 38}, {153, 228}}, {}, false},
      {"right of the right boxes", {{500, 52}}, {}, false},
      {"left box", {{153, 48}}, {{1, 1}}, true},
      {"edges of a left box's line", {{141, 59}, {172, 67}}, {{1, 2}, {1, 3}}, true},
      {"right boxes", {{437, 48}, {437, 96}}, {{3, 1}, {3, 5}}, true},
      {"twice on one box", {{153, 216}, {153, 216}}, {}, true},
  };
  for (const Case& c : cases) {
    ResetHost();
    OpenPanel();
    for (auto [x, y] : c.clicks) ClickAt(x, y);
    Away();
    Cells ticked;
    bool options = false;
    hl::Check([&] {
      ticked = Ticked();
      options = OptionsShown();
    });
    EXPECT_EQ(RunVsData(), 0);
    EXPECT_EQ(ticked, c.ticked) << c.what;
    EXPECT_EQ(options, c.options) << c.what;
  }
}

TEST_F(VitalSignPanelTest, EveryClickOnABoxDrawsTheOptionsPanelAgain) {
  OpenPanel();
  ClickListCell(1, 4);
  // Colour 12 is painted into the options panel as a mark, which the next click must draw over.
  // The last line of the test confirms that the original colour was the fill, so the mark did
  // differ from it; -1 fails there if the first check never ran.
  int original = -1;
  hl::Check([&] {
    original = Pixel(12, 200);
    platform::PutPixel(12, 200, 12);
  });
  ClickListCell(1, 4);
  hl::Check([&] { EXPECT_EQ(Pixel(12, 200), original); });
  // After the panel is drawn again, the first click brings the options panel back, even one
  // that unticks.
  ClickListCell(3, 2);
  ClickMain(2);
  hl::Check([] { EXPECT_FALSE(OptionsShown()); });
  ClickListCell(3, 2);
  Away();
  // Cells (1, 4) and (3, 2) have each been clicked twice by now, so no tick is left.
  hl::Check([] {
    EXPECT_TRUE(OptionsShown());
    EXPECT_TRUE(Ticked().empty());
  });
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(original, kFill);
}

TEST_F(VitalSignPanelTest, LoadingClearsEveryTick) {
  OpenPanel();
  for (auto [column, row] : Cells{{1, 1}, {1, 7}, {1, 15}, {3, 1}, {3, 4}})
    ClickListCell(column, row);
  // Shows that the ticks stood before the second load, so the empty list afterwards is due to the
  // loading.
  hl::Check([] { EXPECT_EQ(Ticked().size(), 5u); });
  OpenPanel();
  Away();
  hl::Check([] {
    EXPECT_TRUE(Ticked().empty());
    EXPECT_TRUE(PanelIsExactly({}));
  });
  EXPECT_EQ(RunVsData(), 0);
}

}  // namespace
