/*
 * Builds two tables of darkened byte values on first use and shares them read-only.
 */
#include "drawing/MarkTables.h"

#include "drawing/ScanTypes.h"

namespace orv {

namespace {

TMarkTables BuildMarkTables() {
  TMarkTables t;
  for (int i = 1; i <= 14; ++i) {
    const int w = 5 * i;
    for (int v = 0; v < 256; ++v) {
      t.Shade[size_t(i - 1)][size_t(v)] = uint8_t(MulDiv(v, 100 - w, 100));
      // The half weight rounds up: w = 5 gives (5 + 1) / 2 = 3.
      t.HalfShade[size_t(i - 1)][size_t(v)] = uint8_t(MulDiv(v, 100 - (w + 1) / 2, 100));
    }
  }
  return t;
}

}  // namespace

const TMarkTables& MarkTables() {
  static const TMarkTables tables = BuildMarkTables();
  return tables;
}

}  // namespace orv
