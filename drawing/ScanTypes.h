#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/Rect.h"

namespace orv {

// The pixel and colour value of the scan-line surface: 32 bits in the memory
// order blue, green, red, opacity (as an unsigned value: opacity in bits 24-31,
// red 16-23, green 8-15, blue 0-7). Opacity 0 draws nothing, 255 replaces.
struct TScanColor {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t a = 0;

  static constexpr TScanColor FromValue(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  static constexpr TScanColor Rgba(int red, int green, int blue, int alpha = 255) {
    return {uint8_t(blue), uint8_t(green), uint8_t(red), uint8_t(alpha)};
  }
  constexpr uint32_t Value() const {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
  }
  constexpr uint8_t& operator[](int i) { return i == 0 ? b : i == 1 ? g : i == 2 ? r : a; }
  constexpr uint8_t operator[](int i) const { return i == 0 ? b : i == 1 ? g : i == 2 ? r : a; }
  bool operator==(const TScanColor&) const = default;
};
static_assert(sizeof(TScanColor) == 4);

// Sets the pixels First..Last (exclusive) to C, as whole 32-bit words.
inline void FillPixels(TScanColor* first, TScanColor* last, TScanColor c) {
  using Word = uint32_t __attribute__((__may_alias__));
  const uint32_t v = c.Value();
  Word* p = reinterpret_cast<Word*>(first);
  for (Word* end = reinterpret_cast<Word*>(last); p < end; ++p) *p = v;
}

// TClockAnchor places a drawn thing around a point by clock direction (1..12,
// the hour hand pointing from the point to the thing); other values centre it
// (texts) or leave the top-left corner at the point (shapes). -1 puts a
// shape's own origin at the point.
using TClockAnchor = int;

// The top-left shift of a w x h thing for an anchor; TextCentred chooses what
// an unknown anchor means (centred for texts, no shift for shapes).
TPoint AnchorShift(TClockAnchor anchor, int w, int h, bool unknownCentres);

// a*b/c with a 64-bit product, rounded to nearest with halves away from zero;
// b == c gives a, c == 0 gives -1.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  if (b == c) return a;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  uint64_t ap = p < 0 ? uint64_t(-p) : uint64_t(p);
  uint64_t ac = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  int64_t q = int64_t((2 * ap + ac) / (2 * ac));
  return int(negative ? -q : q);
}

// One channel of s laid over d with weight a (0..255).
constexpr int Mix(int s, int d, int a) {
  return MulDiv(s, a, 255) + MulDiv(d, 255 - a, 255);
}

// Rounds to the nearest integer, halves to even; NaN gives 0.
inline int RoundEven(double v) {
  const double a = std::fabs(v);
  if (a < 2147483647.0) {
    // Adding and taking away 2^52 rounds to an integer, halves to even
    // (the default rounding mode), without a call into the maths library.
    constexpr double kShift = 4503599627370496.0;
    return static_cast<int>(std::copysign((a + kShift) - kShift, v));
  }
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

}  // namespace orv
