#pragma once

#include <array>
#include <cstdint>

namespace orv {

// Two shading tables of 14 levels x 256 byte values: for level i (1..14) with
// weight w = 5 * i, Shade[i - 1][v] = MulDiv(v, 100 - w, 100) and
// HalfShade[i - 1][v] = MulDiv(v, 100 - (w + 1) / 2, 100).
struct TMarkTables {
  std::array<std::array<uint8_t, 256>, 14> Shade;
  std::array<std::array<uint8_t, 256>, 14> HalfShade;
};

const TMarkTables& MarkTables();

}  // namespace orv
