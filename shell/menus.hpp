#pragma once
// The shell's own panels, the clearing of panels, and every item in its two forms.
#include <array>
#include <cstdint>
#include <string>

namespace shell {

struct MenuItem {
  bool enabled;
  std::string text;
};

// Index 0 is unused, so that an item's index is its row.
extern std::array<MenuItem, 4> mainItems;
extern std::array<MenuItem, 2> optionsItems;
extern std::array<MenuItem, 3> fileOptionsItems;
void ResetMenuItems();  // start values, with the program's second main item

bool IsItem(std::uint8_t region, std::int16_t column, std::int16_t row);
void DrawItemNormal(std::uint8_t region, std::int16_t column, std::int16_t row);
void DrawItemHighlighted(std::uint8_t region, std::int16_t column, std::int16_t row);

void DrawMainPanel();
void DrawOptionsPanel();
void DrawFileOptionsPanel();
void DrawMainScreen();
void ClearRegion(std::uint8_t region);
void ClearPanels();

}  // namespace shell
