/*
 * Checks which panel cells count as items, and which pixels change when items and panels are drawn
 * or cleared. Each test starts from a screen the fixture sets up afresh for a small made-up
 * program, whose two callbacks supply the list cells and the recording lines. The tests then set
 * the shared regions and item tables directly, call the drawing functions and read the result back
 * as colour numbers. A panel's active flag has to be set first, because IsItem answers false for a
 * cell of an inactive panel.
 */
#include "shell/menus.hpp"

#include <gtest/gtest.h>

#include "platform/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "tests/support/scenario.hpp"

namespace {

using namespace testsupport;
using namespace shell;

// A list panel whose cells (1, 1) and (3, 2) are items, (3, 2) ticked; recordings on lines 1 and
// 2, the second loaded.
bool ListCell(int column, int row, bool& selected) {
  // The mark is written for every cell, item or not, so the caller's variable never keeps the
  // value of an earlier cell.
  selected = column == 3 && row == 2;
  return (column == 1 && row == 1) || (column == 3 && row == 2);
}
bool RecordingLine(int row, bool& loaded) {
  loaded = row == 2;
  return row == 1 || row == 2;
}

Program TestProgram(bool vsdataLook) {
  Program p;
  p.name = "test";
  p.mainTitle = "Drug Data";
  p.mainTitleOffset = 38;
  p.secondItem = " Drug List      ";
  p.region2 = {10, 630, 240, 340, 0, false};
  p.optionsBarLeftInset = vsdataLook ? 4 : 1;
  p.optionsBarRightInset = vsdataLook ? 2 : 1;
  p.listCell = ListCell;
  p.recordingLine = RecordingLine;
  return p;
}

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    UseProgram(TestProgram(false));
    // The pixel checks compare with fixed colour numbers, such as 5 for a highlighted bar and 1
    // for a normal one, so the colour mode is chosen before the scheme is computed.
    blackAndWhite = false;
    ComputeColourScheme();
    platform::InitGraphics("test");
    ResetScreen();
  }
  void TearDown() override { platform::CloseGraphics(); }
};

TEST_F(MenusTest, IsItemByPanel) {
  struct Case {
    std::uint8_t region;
    int column, row;
    bool item;
  } cases[] = {
      {kMainPanel, 1, 0, false},       {kMainPanel, 1, 1, true},
      {kMainPanel, 1, 2, false},       {kMainPanel, 1, 3, true},
      {kMainPanel, 1, 4, false},       {kListPanel, 1, 1, true},
      {kListPanel, 2, 1, false},       {kListPanel, 3, 2, true},
      {kListPanel, 3, 3, false},       {kOptionsPanel, 1, 1, true},
      {kOptionsPanel, 1, 0, false},    {kOptionsPanel, 1, 2, false},
      {kRecordingPanel, 1, 1, true},   {kRecordingPanel, 1, 2, true},
      {kRecordingPanel, 1, 3, false},  {kRecordingPanel, 2, 1, false},
      {kRecordingPanel, 1, 0, false},  {kRecordingPanel, 1, 21, false},
      {kFileOptionsPanel, 1, 1, true}, {kFileOptionsPanel, 1, 2, false},
      {kPlotPanel, 0, 0, false},       {kFullScreen, 0, 0, false},
  };
  // With every panel active, a false answer below comes from the cell itself and not from a hidden
  // panel.
  for (auto& r : regions) r.active = true;
  for (const Case& c : cases)
    EXPECT_EQ(
        IsItem(c.region, static_cast<std::int16_t>(c.column), static_cast<std::int16_t>(c.row)),
        c.item)
        << int(c.region) << " " << c.column << "," << c.row;
  // Row 2 of both panels answered false in the table; setting entry 2 turns it true, so the
  // entry's index is the row number.
  mainItems[2].enabled = true;
  fileOptionsItems[2].enabled = true;
  EXPECT_TRUE(IsItem(kMainPanel, 1, 2));
  EXPECT_TRUE(IsItem(kFileOptionsPanel, 1, 2));
  // Row 2 is still enabled here, which shows that an inactive panel overrides the enabled flag.
  for (auto& r : regions) r.active = false;
  for (const Case& c : cases)
    EXPECT_FALSE(
        IsItem(c.region, static_cast<std::int16_t>(c.column), static_cast<std::int16_t>(c.row)));
}

// The bar of an item: the rows and columns of `colour` around (x, y).
struct Bar {
  int left, right, top, bottom;
};
// Walks outwards along the row and the column of (x, y) only, so a text pixel on either line ends
// the walk early. The start pixel is not tested: if it and its neighbours have other colours, the
// result is a bar of one pixel, not an empty one.
Bar BarAt(int x, int y, int colour) {
  Bar b{x, x, y, y};
  while (Pixel(b.left - 1, y) == colour) --b.left;
  while (Pixel(b.right + 1, y) == colour) ++b.right;
  while (Pixel(x, b.top - 1) == colour) --b.top;
  while (Pixel(x, b.bottom + 1) == colour) ++b.bottom;
  return b;
}

TEST_F(MenusTest, BothItemFormsOfEveryPanel) {
  struct Case {
    std::uint8_t region;
    int column, row;
    // Inclusive pixel edges; those of the normal bar are derived from them.
    Bar highlighted;
    bool text;
  } cases[] = {
      {kMainPanel, 1, 1, {11, 129, 48, 55}, true},
      {kListPanel, 1, 1, {149, 157, 44, 51}, false},
      {kListPanel, 3, 2, {433, 441, 56, 63}, true},
      {kOptionsPanel, 1, 1, {11, 129, 218, 225}, true},
      {kRecordingPanel, 1, 2, {149, 157, 56, 63}, true},
      {kFileOptionsPanel, 1, 1, {14, 130, 273, 280}, true},
  };
  for (const Case& c : cases) {
    // The region is a byte, which a stream would print as a character, hence the int.
    SCOPED_TRACE(int(c.region));
    const Bar& e = c.highlighted;
    regions[c.region].active = true;
    const auto col = static_cast<std::int16_t>(c.column);
    const auto row = static_cast<std::int16_t>(c.row);
    // Something under the item, to see what each form covers.
    platform::SetFillColour(8);
    // For the main panel's bar, 11..129 by 48..55, this fills 9..131 by 45..57. The extra row on
    // top leaves background visible above the taller normal bar too.
    platform::Bar(e.left - 2, e.top - 3, e.right + 2, e.bottom + 2);
    DrawItemHighlighted(c.region, col, row);
    // The row above the capitals and the column right of the text are clear of it.
    const Bar h{BarAt(e.right, e.top, 5).left, BarAt(e.left + 1, e.top, 5).right,
                BarAt(e.right, e.top, 5).top, BarAt(e.right, e.top, 5).bottom};
    // The left edge is walked from the right end and the right edge from near the left end, so
    // each walk has to cross the bar to match.
    EXPECT_EQ(h.left, e.left);
    EXPECT_EQ(h.right, e.right);
    EXPECT_EQ(h.top, e.top);
    EXPECT_EQ(h.bottom, e.bottom);
    EXPECT_EQ(CountColour(e.left, e.top, e.right, e.bottom, 14) > 0, c.text);
    DrawItemNormal(c.region, col, row);
    // The normal bar is a row taller, except in the recording panel, and covers the highlight.
    const int top = e.top - (c.region == kRecordingPanel ? 0 : 1);
    EXPECT_EQ(CountColour(e.left - 2, e.top - 3, e.right + 2, e.bottom + 2, 5), 0);
    // For the main panel the top is 47: (129, 47) belongs to the bar, while (129, 46) and (130,
    // 47) still show the fill.
    EXPECT_EQ(Pixel(e.right, top), 1);
    EXPECT_EQ(Pixel(e.right, top - 1), 8);
    EXPECT_EQ(Pixel(e.right + 1, top), 8);
    EXPECT_EQ(CountColour(e.left, top, e.right, e.bottom, 15) > 0, c.text);
    regions[c.region].active = false;
  }
  // Marks: the ticked list cell and the loaded recording show "x"; the others a blank.
  regions[kListPanel].active = regions[kRecordingPanel].active = true;
  DrawItemNormal(kListPanel, 1, 1);
  DrawItemNormal(kRecordingPanel, 1, 1);
  EXPECT_EQ(CountColour(149, 43, 157, 51, 15), 0);
  EXPECT_EQ(CountColour(149, 42, 157, 49, 15), 0);
}

TEST_F(MenusTest, SmallFontRaisesTheText) {
  regions[kRecordingPanel].active = true;
  DrawItemNormal(kRecordingPanel, 1, 2);
  EXPECT_GT(CountColour(149, 63, 157, 63, 15), 0);  // the "x" stands on row 63 ...
  platform::SetTextStyle(platform::Font::Small, 4);
  // Drawn over the first "x": its pixels on row 63 disappear only because the normal bar is
  // painted again beneath the new text.
  DrawItemNormal(kRecordingPanel, 1, 2);
  EXPECT_EQ(CountColour(149, 63, 157, 63, 15), 0);  // ... and two rows higher in the small font
  EXPECT_GT(CountColour(149, 56, 157, 62, 15), 0);
  platform::SetTextStyle(platform::Font::Default, 1);
}

TEST_F(MenusTest, TitledPanelsAndClearing) {
  DrawOptionsPanel();
  DrawFileOptionsPanel();
  EXPECT_TRUE(regions[kOptionsPanel].active);
  EXPECT_TRUE(regions[kFileOptionsPanel].active);
  // The points pair up as top left and bottom right corners of four boxes, two for each panel, one
  // directly below the other: the first ends on row 211 and the second starts on row 212.
  for (auto [x, y] : {std::pair{10, 190},
                      {130, 211},
                      {10, 212},
                      {130, 230},
                      {10, 245},
                      {132, 266},
                      {10, 267},
                      {132, 300}})
    EXPECT_EQ(Pixel(x, y), 15) << x << "," << y;
  EXPECT_GT(CountColour(22, 200, 93, 207, 14), 10);   // " Options " from x 22
  EXPECT_GT(CountColour(11, 255, 114, 262, 14), 10);  // " File Options" from x 11
  EXPECT_EQ(CountColour(131, 190, 139, 230, 15), 0);
  // Drawing a shown panel again blanks it first: the highlight left on it disappears.
  DrawItemHighlighted(kOptionsPanel, 1, 1);
  DrawOptionsPanel();
  EXPECT_EQ(CountColour(11, 216, 129, 229, 5), 0);

  // Marked active without being drawn, so that clearing has a flag to reset besides those of the
  // two panels drawn above.
  regions[kListPanel].active = true;
  ClearPanels();
  // Relies on the region numbers from kListPanel to kFileOptionsPanel being consecutive.
  for (std::uint8_t r = kListPanel; r <= kFileOptionsPanel; ++r) EXPECT_FALSE(regions[r].active);
  EXPECT_TRUE(regions[kMainPanel].active);
  EXPECT_TRUE(AllColour(10, 190, 132, 300, 7));
  EXPECT_TRUE(AllColour(140, 20, 600, 230, 7));
}

}  // namespace
