/*
 * Maps a pointer position to a screen region and a cell within it, and wraps the pointer driver.
 * InitialiseRegions fills the region table and derives the grids of cell bounds from it, so it
 * must run before the pointer is read. ReadPointer then asks the driver for position and buttons,
 * finds the region, looks up column and row in its grid, and returns them as one event. Movement
 * inside a cell gives the same region, column and row again.
 */
#include "shell/regions.hpp"

#include "platform/host.hpp"

namespace shell {

std::array<ScreenRegion, kRegionCount> regions;

namespace {

std::array<RegionGrid, kRegionCount> grids;

// One cell covering the screen: every position up to x 639 and y 349 is column 0, row 0.
RegionGrid WholeGrid() {
  RegionGrid g{};
  g.columnBounds[0] = 639;
  g.rowBounds[0] = 349;
  return g;
}

RegionGrid MakeGrid(std::initializer_list<int> columns, int firstRow, int rowCount, int step) {
  RegionGrid g{};
  int i = 0;
  for (int c : columns) g.columnBounds[i++] = static_cast<std::int16_t>(c);
  for (int r = 0; r < rowCount; ++r)
    g.rowBounds[r] = static_cast<std::int16_t>(firstRow + r * step);
  return g;
}

// For top 20 and title height 21 the row bounds are 45, 59, 73 and so on: y 45 is still row 0, the
// title, and y 46 to 59 is row 1.
RegionGrid TitledPanelGrid(const ScreenRegion& r, int rowCount) {
  return MakeGrid({r.left, 639}, r.top + r.titleHeight + 4, rowCount, 14);
}

}  // namespace

void InitialiseRegions(const ScreenRegion& region2) {
  regions = {{
      {10, 130, 20, 90, 21, true},
      {140, 600, 20, 230, 0, false},
      region2,
      {10, 130, 190, 230, 21, false},
      {140, 600, 20, 300, 0, false},
      {10, 132, 245, 300, 21, false},
      {0, 639, 0, 349, 21, false},
  }};
  // The caller's region may arrive marked active; it must not catch the pointer before its panel
  // is drawn.
  regions[kPlotPanel].active = false;
  const ScreenRegion& list = regions[kListPanel];
  const ScreenRegion& rec = regions[kRecordingPanel];
  grids[kMainPanel] = TitledPanelGrid(regions[kMainPanel], 8);
  grids[kListPanel] = MakeGrid({list.left, list.left + 32, list.right - 170, list.right - 138, 639},
                               list.top + 22, 16, 12);
  grids[kPlotPanel] = WholeGrid();
  grids[kOptionsPanel] = TitledPanelGrid(regions[kOptionsPanel], 3);
  grids[kRecordingPanel] = MakeGrid({rec.left, rec.left + 32, 639, 639, 639}, rec.top + 16, 19, 14);
  grids[kFileOptionsPanel] = TitledPanelGrid(regions[kFileOptionsPanel], 3);
  grids[kFullScreen] = WholeGrid();
}

const RegionGrid& GridOf(std::uint8_t region) {
  return grids[region < kRegionCount ? region : static_cast<std::uint8_t>(kFullScreen)];
}

std::uint8_t FindRegion(std::int16_t x, std::int16_t y) {
  for (std::uint8_t i = 0; i < kRegionCount; ++i) {
    const ScreenRegion& r = regions[i];
    // The edges themselves do not count as inside, and where active regions overlap the lowest
    // number wins.
    if (r.active && r.left < x && x < r.right && r.top < y && y < r.bottom) return i;
  }
  return kFullScreen;
}

void FindCell(std::uint8_t region, std::int16_t x, std::int16_t y, std::int16_t& column,
              std::int16_t& row) {
  const RegionGrid& g = GridOf(region);
  // A position past the last bound keeps the array's size, one more than the last index.
  column = static_cast<std::int16_t>(g.columnBounds.size());
  for (std::size_t i = 0; i < g.columnBounds.size(); ++i) {
    if (g.columnBounds[i] >= x) {
      column = static_cast<std::int16_t>(i);
      break;
    }
  }
  row = static_cast<std::int16_t>(g.rowBounds.size());
  for (std::size_t i = 0; i < g.rowBounds.size(); ++i) {
    if (g.rowBounds[i] >= y) {
      row = static_cast<std::int16_t>(i);
      break;
    }
  }
}

void CallPointerDriver(std::uint16_t& function, std::uint16_t& a, std::uint16_t& b,
                       std::uint16_t& c) {
  switch (function) {
    case 1:
      platform::PointerShow();
      break;
    case 2:
      platform::PointerHide();
      break;
    case 3: {
      const platform::PointerState s = platform::PointerRead();
      a = static_cast<std::uint16_t>(s.buttons);
      b = static_cast<std::uint16_t>(s.x);
      c = static_cast<std::uint16_t>(s.y);
      break;
    }
    default:
      break;
  }
}

PointerEvent ReadPointer() {
  std::uint16_t function = 3, buttons = 0, x = 0, y = 0;
  CallPointerDriver(function, buttons, x, y);
  PointerEvent e{};
  e.region = FindRegion(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  FindCell(e.region, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), e.column, e.row);
  // Any other value, such as 3, counts as no button.
  e.button = buttons == 1 ? kLeftButton : (buttons == 2 ? kRightButton : kNoButton);
  return e;
}

void ShowPointer() {
  std::uint16_t function = 1, a = 0, b = 0, c = 0;
  CallPointerDriver(function, a, b, c);
}

void HidePointer() {
  std::uint16_t function = 2, a = 0, b = 0, c = 0;
  CallPointerDriver(function, a, b, c);
}

}  // namespace shell
