#pragma once
// The default 8 x 8 bitmap font. A cell covers x..x+7 and y-7..y when drawn left/bottom
// justified at (x, y). Capitals and digits use rows 0..6 and stand on row 6; row 7 is kept for
// descenders; column 7 is empty for letters and digits. 32 and 160 are blank; codes without a
// glyph of their own (0..31, 127..159) show a hollow box.
#include <array>
#include <cstdint>

namespace platform {

// Eight rows, top first; bit 7 of a row is the leftmost pixel of the cell.
const std::array<std::uint8_t, 8>& Font8x8Glyph(unsigned char c);

}  // namespace platform
