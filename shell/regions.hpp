#pragma once
// The fixed screen regions, their grids, and the turning of a pointer poll into an event.
#include <array>
#include <cstdint>

namespace shell {

struct ScreenRegion {
  std::int16_t left;
  std::int16_t right;
  std::int16_t top;
  std::int16_t bottom;
  std::int16_t titleHeight;
  bool active;
};

enum RegionNumber : std::uint8_t {
  kMainPanel = 0,
  kListPanel = 1,
  kPlotPanel = 2,
  kOptionsPanel = 3,
  kRecordingPanel = 4,
  kFileOptionsPanel = 5,
  kFullScreen = 6,
};
constexpr int kRegionCount = 7;
// The recording panel shows this many recordings at a time; paging moves by as many.
constexpr int kRecordingPageLength = 18;

struct RegionGrid {
  std::array<std::int16_t, 5> columnBounds;
  std::array<std::int16_t, 21> rowBounds;
};

enum ButtonState : std::uint8_t { kLeftButton = 0, kRightButton = 1, kNoButton = 2 };

struct PointerEvent {
  std::uint8_t region;
  std::int16_t column;
  std::int16_t row;
  std::uint8_t button;
  bool operator==(const PointerEvent&) const = default;
};

extern std::array<ScreenRegion, kRegionCount> regions;

// Puts the region table back to its start values, with region 2's bounds for this program,
// and builds the grids.
void InitialiseRegions(const ScreenRegion& region2);
const RegionGrid& GridOf(std::uint8_t region);

std::uint8_t FindRegion(std::int16_t x, std::int16_t y);
void FindCell(std::uint8_t region, std::int16_t x, std::int16_t y, std::int16_t& column,
              std::int16_t& row);
PointerEvent ReadPointer();

void CallPointerDriver(std::uint16_t& function, std::uint16_t& a, std::uint16_t& b,
                       std::uint16_t& c);
void ShowPointer();
void HidePointer();

}  // namespace shell
