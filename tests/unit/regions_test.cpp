/*
 * Checks how a screen point is turned into a region number, and how a point within a region is
 * turned into a column and row. UseProgram selects the region table, and both lookups then work
 * from the shared regions array, whose entries a test may switch on and off through their active
 * flag. The fixture selects the drug-data table before each of its tests, while the last test
 * selects the other program's table itself.
 */
#include "shell/regions.hpp"

#include <gtest/gtest.h>

#include "drugview/drugdata_program.hpp"
#include "vsexport/vsdata_program.hpp"

namespace {

using namespace shell;

struct CellCase {
  std::uint8_t region;
  int x, y;
  int column, row;
};

class RegionsTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProgram(drugview::DrugDataProgram()); }
};

// The main panel's edge lines do not belong to it: x 11 and 129 are inside, x 10 and 130 are not,
// and likewise y 21 and 89 against 20 and 90.
TEST_F(RegionsTest, OnlyTheMainPanelAtStartAndEdgesBelongOutside) {
  EXPECT_EQ(FindRegion(11, 21), kMainPanel);
  EXPECT_EQ(FindRegion(129, 89), kMainPanel);
  for (auto [x, y] : {std::pair{10, 50}, {130, 50}, {60, 20}, {60, 90}, {300, 100}, {0, 0}})
    EXPECT_EQ(FindRegion(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), kFullScreen)
        << x << "," << y;
  // Starting from -1 proves that FindCell writes both results for the full screen instead of
  // leaving them alone.
  std::int16_t c = -1, r = -1;
  FindCell(kFullScreen, 639, 349, c, r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
}

TEST_F(RegionsTest, LowerNumberWinsWhereActivePanelsOverlap) {
  regions[kListPanel].active = true;
  regions[kRecordingPanel].active = true;
  // Point 300,100 is in both panels, so it shows the precedence; 300,250 goes to the recording
  // panel even while the list is active.
  EXPECT_EQ(FindRegion(300, 100), kListPanel);
  EXPECT_EQ(FindRegion(300, 250), kRecordingPanel);
  regions[kListPanel].active = false;
  EXPECT_EQ(FindRegion(300, 100), kRecordingPanel);
}

TEST_F(RegionsTest, CellsAtTheirEdges) {
  // Neighbouring points straddle a boundary: in the list panel x 172 is column 1 and 173 is column
  // 2. Rows may jump, as in the recording panel, where y 288 is row 18 and 289 is row 21.
  const CellCase cases[] = {
      {kListPanel, 172, 50, 1, 1},        {kListPanel, 173, 50, 2, 1},
      {kListPanel, 300, 54, 2, 1},        {kListPanel, 300, 55, 2, 2},
      {kListPanel, 431, 42, 3, 0},        {kListPanel, 463, 222, 4, 15},
      {kListPanel, 300, 223, 2, 21},      {kListPanel, 300, 229, 2, 21},
      {kRecordingPanel, 150, 36, 1, 0},   {kRecordingPanel, 150, 37, 1, 1},
      {kRecordingPanel, 150, 288, 1, 18}, {kRecordingPanel, 150, 289, 1, 21},
      {kRecordingPanel, 173, 299, 2, 21}, {kMainPanel, 11, 45, 1, 0},
      {kMainPanel, 11, 46, 1, 1},         {kMainPanel, 129, 87, 1, 3},
      {kMainPanel, 129, 88, 1, 4},        {kOptionsPanel, 50, 216, 1, 1},
      {kOptionsPanel, 50, 229, 1, 1},     {kFileOptionsPanel, 50, 284, 1, 1},
      {kFileOptionsPanel, 50, 285, 1, 2}, {kFileOptionsPanel, 50, 299, 1, 21},
  };
  for (const CellCase& c : cases) {
    std::int16_t column = -1, row = -1;
    FindCell(c.region, static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), column, row);
    EXPECT_EQ(column, c.column) << int(c.region) << " at " << c.x << "," << c.y;
    EXPECT_EQ(row, c.row) << int(c.region) << " at " << c.x << "," << c.y;
  }
}

TEST(RegionsVsData, RegionTwoIsNeverReported) {
  UseProgram(vsexport::VsDataProgram());
  EXPECT_EQ(regions[kPlotPanel].left, 100);
  EXPECT_EQ(regions[kPlotPanel].bottom, 190);
  EXPECT_EQ(FindRegion(300, 170), kFullScreen);
}

}  // namespace
