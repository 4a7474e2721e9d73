/*
 * Fills the shared slot table from one of two fixed palettes, chosen by a flag, or sets it all to
 * 0.
 */
#include "shell/colours.hpp"

namespace shell {

// Changing this leaves `colours` as it is until ComputeColourScheme runs again.
bool blackAndWhite = false;
ColourScheme colours;

namespace {
// Slot by slot: the colour look, then the monochrome look.
constexpr std::array<std::int16_t, kColourSlots> kColour = {
    14, 5, 15, 1, 14, 4, 7,  1, 4,  3, 14, 3, 9,  12, 6,  14, 3, 13, 4,  12, 15, 8,  7, 1, 9, 14,
    2,  3, 9,  7, 7,  7, 15, 2, 14, 5, 15, 8, 14, 13, 15, 1,  7, 1,  15, 14, 12, 13, 8, 4, 1, 7};
constexpr std::array<std::int16_t, kColourSlots> kMonochrome = {
    15, 1, 15, 0, 15, 15, 0,  15, 15, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  0,  0, 0,  15, 15, 0,  0,
    0,  0, 0,  0, 0,  0,  15, 0,  15, 1, 15, 0, 15, 1, 15, 0, 1, 0, 15, 15, 1, 15, 0,  15, 15, 0};
}  // namespace

void ComputeColourScheme() {
  const auto& source = blackAndWhite ? kMonochrome : kColour;
  // Indices here start at 0 but `colours[n]` at 1: colours[1] is 14 in colour, 15 in monochrome.
  for (int i = 0; i < kColourSlots; ++i)
    colours.slot[static_cast<std::size_t>(i)] = source[static_cast<std::size_t>(i)];
}

void ClearColourScheme() {
  colours.slot.fill(0);
}

}  // namespace shell
