#pragma once
// The colour scheme: every drawing names its colour by slot, and one setting switches the
// whole screen between the colour and the monochrome look.
#include <array>
#include <cstdint>

namespace shell {

constexpr int kColourSlots = 52;
struct ColourScheme {
  std::array<std::int16_t, kColourSlots> slot{};  // slot n is slot[n - 1]
  std::int16_t operator[](int n) const { return slot[static_cast<std::size_t>(n - 1)]; }
};

extern bool blackAndWhite;
extern ColourScheme colours;

void ComputeColourScheme();
void ClearColourScheme();  // every slot black, as before the scheme is computed

}  // namespace shell
