// The drawing operations of TScanLines: rectangles, lines, polygons, arrow
// heads and triangles. Round shapes are in RasterRound.cpp.

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "drawing/ScanLines.h"

namespace orv {

namespace {

// Shapes are written straight into the pixel rows behind rows_, clipped to RowsWidth and
// RowsHeight. Boxes, plus signs and axis-parallel lines end in FillRectXY, whose right and bottom
// limits are exclusive, while filled arrow heads and triangles end in SpanRaw, whose limits are
// inclusive. Slanted lines go through LineAA, which plots both ends itself and hands the steps
// between them to WuRun. Where a shape has both a fill and an outline, the fill is drawn first so
// that the outline stays on top. A colour with alpha 0 generally means that part is skipped.
void MixPixel(TScanColor& px, TScanColor c, int a) {
  px.b = uint8_t(Mix(c.b, px.b, a));
  px.g = uint8_t(Mix(c.g, px.g, a));
  px.r = uint8_t(Mix(c.r, px.r, a));
}

// Measured from the floor, so negative input also gives a value from 0 upwards: -0.25 gives 0.75,
// which LineAA needs for lines starting left of or above the surface.
double FPart(double v) {
  return v - std::floor(v);
}

// One pixel of LineAA with its weighted coverage C2 (0..1).
// The pixel is read and written as one word.
inline void BlendAA(TScanColor& pixel, double c2, bool full, TScanColor color) {
  // Each product is truncated on its own before the sum, so a channel may lose one: 255 over 255
  // at coverage 0.5 gives 127 + 127 = 254. PairBlender must truncate in the same places, or pixels
  // at the surface's edge would differ from those inside.
  const double rest = 1.0 - c2;
  uint32_t v;
  std::memcpy(&v, &pixel, 4);
  const uint32_t b = uint32_t(int(color.b * c2) + int(int(v & 0xFF) * rest)) & 0xFF;
  const uint32_t g = uint32_t(int(color.g * c2) + int(int((v >> 8) & 0xFF) * rest)) & 0xFF;
  const uint32_t r = uint32_t(int(color.r * c2) + int(int((v >> 16) & 0xFF) * rest)) & 0xFF;
  // Full marks an opaque line colour and forces alpha to 255 even for faint coverage; otherwise
  // the pixel keeps the alpha it had.
  v = (full ? 0xFF000000u : (v & 0xFF000000u)) | r << 16 | g << 8 | b;
  std::memcpy(static_cast<void*>(&pixel), &v, 4);
}

// The two pixels of one LineAA step, blended with their weighted coverages
// C1 and C2 by the same double arithmetic as BlendAA, the two side by side.
class PairBlender {
 public:
  // The colour's channels are widened to doubles once here, so that a long run does not convert
  // them again at every step.
  PairBlender(TScanColor color, bool full) : color_(color), full_(full) {
#if defined(__SSE2__)
    b_ = _mm_set1_pd(color.b);
    g_ = _mm_set1_pd(color.g);
    r_ = _mm_set1_pd(color.r);
#endif
  }

  // First and second must be different pixels: in the SSE2 branch both are loaded before either is
  // stored, so with one pixel passed twice the first blend would be lost.
  void Blend(TScanColor& first, TScanColor& second, double c1, double c2) const {
#if defined(__SSE2__)
    uint32_t p1, p2;
    std::memcpy(&p1, &first, 4);
    std::memcpy(&p2, &second, 4);
    // _mm_set_pd takes the high lane first, so c1 lands in the low lane beside the first pixel and
    // c2 in the high lane beside the second.
    const __m128d cover = _mm_set_pd(c2, c1);
    const __m128d rest = _mm_sub_pd(_mm_set1_pd(1.0), cover);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(p2), int(p1)), zero);
    const __m128i one = _mm_unpacklo_epi16(words, zero);  // b g r a of the first
    const __m128i two = _mm_unpackhi_epi16(words, zero);  // b g r a of the second
    const __m128i bg = _mm_unpacklo_epi32(one, two);      // b1 b2 g1 g2
    const __m128i ra = _mm_unpackhi_epi32(one, two);      // r1 r2 a1 a2
    // The conversion reads the two low integers of its pixel argument and truncates towards zero,
    // like the int casts in BlendAA.
    auto channel = [&](__m128d colour, __m128i pixel) {
      return _mm_add_epi32(_mm_cvttpd_epi32(_mm_mul_pd(colour, cover)),
                           _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(pixel), rest)));
    };
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_and_si128(channel(b_, bg), mask);
    // The shuffle moves g1 and g2 from the upper half into the two low lanes that channel reads; b
    // and r already lie there in bg and ra.
    const __m128i g = _mm_and_si128(channel(g_, _mm_shuffle_epi32(bg, 0x0E)), mask);
    const __m128i r = _mm_and_si128(channel(r_, ra), mask);
    const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
    p1 = (full_ ? 0xFF000000u : (p1 & 0xFF000000u)) | uint32_t(_mm_cvtsi128_si32(rgb));
    p2 = (full_ ? 0xFF000000u : (p2 & 0xFF000000u)) |
         uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(rgb, 1)));
    std::memcpy(static_cast<void*>(&first), &p1, 4);
    std::memcpy(static_cast<void*>(&second), &p2, 4);
#else
    BlendAA(first, c1, full_, color_);
    BlendAA(second, c2, full_, color_);
#endif
  }

 private:
  TScanColor color_;
  bool full_;
#if defined(__SSE2__)
  __m128d b_, g_, r_;
#endif
};

}  // namespace

// The corners may come in either order. Left and top are included, right and bottom are not, so
// equal x or equal y values paint nothing.
void TScanLines::FillRectXY(int x1, int y1, int x2, int y2, TScanColor color) {
  if (color.a == 0) return;
  int left = std::max(0, std::min(x1, x2));
  int right = std::min(RowsWidth(), std::max(x1, x2));
  int top = std::max(0, std::min(y1, y2));
  int bottom = std::min(RowsHeight(), std::max(y1, y2));
  if (left >= right || top >= bottom) return;
  if (color.a == 255) {
    // An opaque fill does not depend on what lies below, so one row is filled and then copied to
    // the rows beneath it.
    TScanColor* first = rows_[size_t(top)];
    FillPixels(first + left, first + right, color);
    for (int y = top + 1; y < bottom; ++y) {
      std::memcpy(rows_[size_t(y)] + left, first + left, size_t(right - left) * 4);
    }
    return;
  }
  for (int y = top; y < bottom; ++y) {
    TScanColor* row = rows_[size_t(y)];
    for (int x = left; x < right; ++x) {
      MixPixel(row[x], color, color.a);
      row[x].a = 255;
    }
  }
}

// The side strips run between the top and bottom strips, so no corner is mixed twice with a
// translucent border. The fill is inset by b even when the border colour is transparent, which
// leaves an untouched frame.
void TScanLines::DrawBox(const TRect& r, int b, TScanColor borderColor, TScanColor fillColor) {
  if (borderColor.a != 0 && b > 0) {
    FillRectXY(r.left, r.top, r.right, r.top + b, borderColor);
    FillRectXY(r.left, r.bottom - b, r.right, r.bottom, borderColor);
    FillRectXY(r.left, r.top + b, r.left + b, r.bottom - b, borderColor);
    FillRectXY(r.right - b, r.top + b, r.right, r.bottom - b, borderColor);
  }
  if (fillColor.a != 0) FillRectXY(r.left + b, r.top + b, r.right - b, r.bottom - b, fillColor);
}

// Upright and level lines are one-pixel rectangles and leave out the larger end coordinate: (5, 2)
// to (5, 6) paints rows 2 to 5, in either direction. The returned rectangle holds the ends as
// given, neither sorted nor clipped.
TRect TScanLines::Line(int x1, int y1, int x2, int y2, TScanColor color) {
  if (x1 == x2) {
    FillRectXY(x1, y1, x1 + 1, y2, color);
  } else if (y1 == y2) {
    FillRectXY(x1, y1, x2, y1 + 1, color);
  } else {
    LineAA(x1, y1, x2, y2, color);
  }
  return {x1, y1, x2, y2};
}

// Tests the pixel against the surface, so LineAA can plot its ends without clipping them first.
void TScanLines::PlotAA(int px, int py, double c, double k, bool full, TScanColor color) {
  if (px < 0 || py < 0 || px >= RowsWidth() || py >= RowsHeight()) return;
  BlendAA(rows_[size_t(py)][px], c * k, full, color);
}

// Xiaolin Wu's anti-aliased line.
void TScanLines::LineAA(double x1, double y1, double x2, double y2, TScanColor color) {
  if (color.a == 0) return;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (x1 == x2 && y1 == y2) return;  // no direction: nothing to draw
  double k = color.a / 255.0;
  bool full = color.a == 255;
  double dx = x2 - x1, dy = y2 - y1;
  // A steep line has its axes exchanged, so the loop steps along the longer extent. That keeps the
  // slope g within -1..1 and, as the ends differ, makes the divisor dx non-zero; plot exchanges
  // the axes back.
  bool steep = std::fabs(dy) > std::fabs(dx);
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
    std::swap(dx, dy);
  }
  // dx and dy need no change here, since reversing both signs leaves their quotient g the same.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  double g = dy / dx;
  auto plot = [&](int m, int n, double c) {
    if (steep)
      PlotAA(n, m, c, k, full, color);
    else
      PlotAA(m, n, c, k, full, color);
  };
  int xe = RoundEven(x1);
  double ye = y1 + g * (xe - x1);
  // An end is weighted by how much of its pixel column the line covers; a whole-number end gets
  // half. For (0, 0) to (4, 2), g is 0.5 and pixel (0, 0) gets 0.5; step 1 splits evenly between
  // rows 0 and 1, and step 2 covers row 1 fully.
  double gap = 1 - FPart(x1 + 0.5);
  int fy = int(std::floor(ye));
  plot(xe, fy, (1 - FPart(ye)) * gap);
  plot(xe, fy + 1, FPart(ye) * gap);
  // From here i is the line's position across the main axis at step xe + 1, and must advance by g
  // whenever m advances by one.
  double i = ye + g;

  int xe2 = RoundEven(x2);
  double ye2 = y2 + g * (xe2 - x2);
  gap = FPart(x2 + 0.5);
  int fy2 = int(std::floor(ye2));
  plot(xe2, fy2, (1 - FPart(ye2)) * gap);
  plot(xe2, fy2 + 1, FPart(ye2) * gap);

  // The far end has been plotted already, so the run stops one step before it; including it would
  // blend that pixel twice.
  int mEnd = xe2 - 1;
  int limit = steep ? RowsHeight() : RowsWidth();
  if (mEnd >= limit) mEnd = limit - 1;
  int m = xe + 1;
  if (m < -4096) {  // far outside: jump close to the surface's edge
    // Covers all the skipped steps with one multiplication: from m = -5000 it adds 4999 slopes and
    // arrives at m = -1.
    i += g * double(-1 - m);
    m = -1;
  }
  // Steps before the surface advance i without plotting. WuRun uses m as an index unchecked, so m
  // must be at least 0 when it is called.
  for (; m < 0 && m <= mEnd; ++m) i += g;
  if (m > mEnd) return;
  if (steep) {
    WuRun<true>(m, mEnd, i, g, k, full, color);
  } else {
    WuRun<false>(m, mEnd, i, g, k, full, color);
  }
}

// The inner steps of LineAA for m = From..To, all on the surface along the
// main axis: two pixels across it per step, the second below (or, steep,
// right of) the first. Both are written through the row pointers when they
// lie on the surface; only steps at its edge test each pixel.
template <bool Steep>
void TScanLines::WuRun(int from, int to, double i, double g, double k, bool full,
                       TScanColor color) {
  const int across = Steep ? RowsWidth() : RowsHeight();
  const double kFirst = 1.0, kLimit = 2147483647.0;
  const PairBlender pair(color, full);
  for (int m = from; m <= to; ++m, i += g) {
    // Keeps the cast to int below within range. Written as a negated test, it also skips a
    // position that is not a number.
    if (!(i > -kLimit && i < kLimit)) continue;  // far off the surface
    int fi = int(i);
    // The cast truncates towards zero, so negative positions need one less: -0.25 becomes -1 with
    // f = 0.75, which puts most of the weight on pixel 0.
    if (double(fi) > i) --fi;  // floor
    const double f = i - fi;
    const double c1 = (kFirst - f) * k, c2 = f * k;
    // One unsigned comparison checks both sides, as a negative fi turns into a huge number. It
    // holds when fi and fi + 1 are both on the surface.
    if (unsigned(fi) < unsigned(across - 1)) {
      if constexpr (Steep) {
        TScanColor* px = rows_[size_t(m)] + fi;
        pair.Blend(px[0], px[1], c1, c2);
      } else {
        pair.Blend(rows_[size_t(fi)][m], rows_[size_t(fi) + 1][m], c1, c2);
      }
    } else if (fi >= -1 && fi < across) {
      for (int n : {fi, fi + 1}) {
        if (n < 0 || n >= across) continue;
        TScanColor& px = Steep ? rows_[size_t(m)][n] : rows_[size_t(n)][m];
        BlendAA(px, n == fi ? c1 : c2, full, color);
      }
    }
  }
}

// Returns the bounding box clipped to the surface, or an empty result for fewer than three points.
// The last point is joined to the first, so callers need not repeat it.
TRect TScanLines::Polygon(const std::vector<TPoint>& pts, TScanColor edgeColor,
                          TScanColor fillColor) {
  if (pts.size() < 3) return {};
  TRect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const TPoint& p : pts) {
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.top = std::min(r.top, p.y);
    r.bottom = std::max(r.bottom, p.y);
  }
  // The maxima are still inclusive at this point; adding one makes them exclusive limits, so the
  // last column and row are kept.
  r.right += 1;
  r.bottom += 1;
  r.left = std::max(0, r.left);
  r.right = std::min(r.right, RowsWidth());
  r.top = std::max(0, r.top);
  r.bottom = std::min(r.bottom, RowsHeight());

  if (fillColor.a != 0 && r.left < r.right && r.top < r.bottom) {
    // Even-odd rule with pixel centres at integer coordinates: a pixel is
    // inside when an odd number of the edges spanning its column (half-open
    // in x, vertical edges never) lie strictly above it. Per column each such
    // edge flips the pixels above a threshold row, so the inside pixels form
    // spans between the sorted thresholds.
    std::vector<int64_t> thresholds;
    size_t n = pts.size();
    for (int x = r.left; x < r.right; ++x) {
      thresholds.clear();
      for (size_t e = 0; e < n; ++e) {
        const TPoint& pa = pts[e == 0 ? n - 1 : e - 1];
        const TPoint& pb = pts[e];
        if (pa.x == pb.x) continue;
        const TPoint& p1 = pa.x < pb.x ? pa : pb;
        const TPoint& p2 = pa.x < pb.x ? pb : pa;
        // Leaving out the left end and taking in the right one counts a vertex shared by two edges
        // once. For the square (0, 0) to (4, 4), columns 1 to 4 are filled, each with thresholds 0
        // and 4 and thus rows 0 to 3.
        if (x <= p1.x || x > p2.x) continue;
        // flips y when (x2-x1)(y-y1) < (y2-y1)(x-x1), i.e. y*den < lim
        int64_t den = int64_t(p2.x) - p1.x;
        // The products are taken in 64 bits because coordinate differences multiplied together can
        // exceed an int. Division truncates towards zero, so the ceiling needs a separate form for
        // negative values: -7 / 3 gives -2.
        int64_t lim = int64_t(p1.y) * den + (int64_t(p2.y) - p1.y) * (int64_t(x) - p1.x);
        // smallest y with y*den >= lim is ceil(lim / den)
        int64_t t = lim >= 0 ? (lim + den - 1) / den : -((-lim) / den);
        thresholds.push_back(t);
      }
      std::sort(thresholds.begin(), thresholds.end());
      // Walk the sorted thresholds from the top: parity of those above y.
      const size_t k = thresholds.size();
      for (size_t j = 0; j < k; ++j) {
        // For thresholds[j-1] <= y < thresholds[j], k - j thresholds lie above y.
        int64_t from = j == 0 ? INT64_MIN : thresholds[j - 1];
        int64_t to = thresholds[j];
        // An even number of thresholds above y means the span is outside. Below the last threshold
        // none remain, so no span is needed there.
        if ((k - j) % 2 == 0) continue;
        // Clamping happens in 64 bits before the cast, which also disposes of the INT64_MIN start.
        // A span off the surface ends up with y0 >= y1 and paints nothing.
        int y0 = int(std::max<int64_t>(from, r.top));
        int y1 = int(std::min<int64_t>(to, r.bottom));
        for (int y = y0; y < y1; ++y) {
          TScanColor& px = rows_[size_t(y)][x];
          if (fillColor.a == 255) {
            px = fillColor;
          } else {
            // Mixing leaves the pixel's alpha as it was, unlike the opaque case and unlike
            // FillRectXY.
            MixPixel(px, fillColor, fillColor.a);
          }
        }
      }
    }
  }
  if (edgeColor.a != 0) {
    for (size_t i = 0; i < pts.size(); ++i) LineP(pts[i], pts[(i + 1) % pts.size()], edgeColor);
  }
  return r;
}

// Both ends are included and may come in either order, so x1 == x2 is one pixel. The colour is
// passed on as it is, without mixing by its alpha.
void TScanLines::SpanRaw(int y, int x1, int x2, TScanColor color) {
  if (y < 0 || y >= RowsHeight()) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max(0, x1);
  x2 = std::min(RowsWidth() - 1, x2);
  if (x1 > x2) return;
  TScanColor* row = rows_[size_t(y)];
  FillPixels(row + x1, row + x2 + 1, color);
}

// P is the tip, and direction is an hour on the clock face. Values 13 to 24 mean the same hours
// with the slanted ones enlarged: 13 with size 10 becomes direction 1 with size 14, while 15
// becomes 3 at an unchanged size. Zero counts as 12; other values draw nothing.
void TScanLines::DrawArrowHead(TPoint p, int direction, int size, TScanColor edgeColor,
                               TScanColor fillColor) {
  if (direction >= 13 && direction <= 24) {
    direction -= 12;
    if (direction % 3 != 0) size = size * 14 / 10;
  }
  if (direction == 0) direction = 12;
  if (direction < 0 || direction > 12) return;
  // The tip's own pixel counts towards the size, so the head extends n = size - 1 pixels beyond
  // it.
  int n = size - 1;
  int x = p.x, y = p.y;
  TPoint v1 = p, v2, v3;
  switch (direction) {
    case 12:
      v2 = {x - n, y + n};
      v3 = {x + n, y + n};
      break;
    case 1:
    // For slanted directions the tip is the right angle and the two legs run along the axes, here
    // to the left and downwards.
    case 2:
      v2 = {x - n, y};
      v3 = {x, y + n};
      break;
    case 3:
      v2 = {x - n, y - n};
      v3 = {x - n, y + n};
      break;
    case 4:
    case 5:
      v2 = {x - n, y};
      v3 = {x, y - n};
      break;
    case 6:
      v2 = {x - n, y - n};
      v3 = {x + n, y - n};
      break;
    case 7:
    case 8:
      v2 = {x + n, y};
      v3 = {x, y - n};
      break;
    case 9:
      v2 = {x + n, y - n};
      v3 = {x + n, y + n};
      break;
    default:
      v2 = {x + n, y};
      v3 = {x, y + n};
      break;  // 10, 11
  }
  if (fillColor.a != 0) {
    // Each step fills the row or pair of rows at distance i. For direction 1 with n = 3, row y + 3
    // gets the single pixel x and row y gets x - 3 to x, matching the corners chosen above.
    for (int i = 0; i <= n; ++i) {
      switch (direction) {
        case 12:
          SpanRaw(y + i, x - i, x + i, fillColor);
          break;
        case 1:
        case 2:
          SpanRaw(y + n - i, x - i, x, fillColor);
          break;
        case 3:
          SpanRaw(y + i, x - n, x - i, fillColor);
          SpanRaw(y - i, x - n, x - i, fillColor);
          break;
        case 4:
        case 5:
          SpanRaw(y - n + i, x - i, x, fillColor);
          break;
        case 6:
          SpanRaw(y - i, x - i, x + i, fillColor);
          break;
        case 7:
        case 8:
          SpanRaw(y - i, x, x + n - i, fillColor);
          break;
        case 9:
          SpanRaw(y + i, x + i, x + n, fillColor);
          SpanRaw(y - i, x + i, x + n, fillColor);
          break;
        default:
          SpanRaw(y + i, x, x + n - i, fillColor);
          break;
      }
    }
  }
  if (edgeColor.a != 0) {
    LineP(v1, v2, edgeColor);
    LineP(v2, v3, edgeColor);
    LineP(v3, v1, edgeColor);
  }
}

// Hours are taken modulo 12, so 12 points up like 0; negative directions draw nothing. The slanted
// hours put the right angle in the corner they point to, for example top right for 1 and 2.
void TScanLines::DrawTriangle(const TRect& rc, int direction, TScanColor edgeColor,
                              TScanColor fillColor) {
  if (direction < 0) return;
  direction %= 12;
  int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  int w = std::abs(R - L), h = std::abs(B - T);
  int w2 = w / 2, h2 = h / 2;
  int cx = (L + R) / 2, cy = (T + B) / 2;
  auto span = [&](int row, int from, int to) { SpanRaw(T + row, L + from, L + to, fillColor); };
  if (fillColor.a != 0) {
    bool sideways = direction == 3 || direction == 9;
    // Triangles pointing sideways are filled from the middle row outwards in pairs, so half the
    // height is enough steps; the others use one step per row.
    int rowsEnd = sideways ? h2 : h;
    for (int i = 0; i <= rowsEnd; ++i) {
      // K is the width gained or lost by step i. Pointing up with w = 8 and h = 4 it runs 0, 2, 4,
      // 6, 8, so the spans widen from column 4 alone to columns 0 to 8.
      int k = sideways ? MulDiv(w, i, h2) : MulDiv(w, i, h);
      switch (direction) {
        case 0:
          span(i, w2 - k / 2, w2 + k / 2);
          break;
        case 1:
        case 2:
          span(i, k, w);
          break;
        case 3:
          span(h2 + i, 0, w - k);
          if (i != 0) span(h2 - i, 0, w - k);
          break;
        case 4:
        case 5:
          span(h - i, k, w);
          break;
        case 6:
          span(h - i, w2 - k / 2, w2 + k / 2);
          break;
        case 7:
        case 8:
          span(h - i, 0, w - k);
          break;
        case 9:
          span(h2 + i, k, w);
          if (i != 0) span(h2 - i, k, w);
          break;
        default:
          span(i, 0, w - k);
          break;  // 10, 11
      }
    }
  }
  if (edgeColor.a == 0) return;
  // These sides go through Line and stop before their far end: top ends at column R - 1, and
  // right, standing in column R, supplies the corner above it.
  auto top = [&] { Line(L, T, R, T, edgeColor); };
  auto right = [&] { Line(R, T, R, B, edgeColor); };
  auto bottom = [&] { Line(L, B, R, B, edgeColor); };
  auto left = [&] { Line(L, T, L, B, edgeColor); };
  switch (direction) {
    case 0:
      Line(L, B, cx, T, edgeColor);
      Line(R, B, cx, T, edgeColor);
      bottom();
      break;
    case 1:
    case 2:
      top();
      right();
      Line(L, T, R, B, edgeColor);
      break;
    case 3:
      left();
      Line(L, T, R, cy, edgeColor);
      Line(L, B, R, cy, edgeColor);
      break;
    case 4:
    case 5:
      right();
      bottom();
      Line(L, B, R, T, edgeColor);
      break;
    case 6:
      top();
      Line(L, T, cx, B, edgeColor);
      Line(R, T, cx, B, edgeColor);
      break;
    case 7:
    case 8:
      bottom();
      left();
      Line(L, T, R, B, edgeColor);
      break;
    case 9:
      right();
      Line(R, T, L, cy, edgeColor);
      Line(R, B, L, cy, edgeColor);
      break;
    default:
      top();
      left();
      Line(L, B, R, T, edgeColor);
      break;
  }
}

// Percent sets how far colours move towards grey, with values above 100 treated as 100. At 0 the
// channels still pass through the low..high ramp. Low and high should lie in 0..255, since the
// ramp stores bytes. Alpha is not changed.
void TScanLines::GrayOut(const TRect& rc, int percent, int low, int high) {
  if (percent < 0 || rc.right < 0 || rc.left >= RowsWidth()) return;
  int p = MulDiv(255, std::min(percent, 100), 100);
  uint8_t ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = uint8_t(low + MulDiv(high - low, i, 255));
  int left = std::max(0, rc.left), right = std::min(RowsWidth(), rc.right);
  int top = std::max(0, rc.top), bottom = std::min(RowsHeight(), rc.bottom);
  for (int y = top; y < bottom; ++y) {
    TScanColor* row = rows_[size_t(y)];
    for (int x = left; x < right; ++x) {
      TScanColor& px = row[x];
      // The grey value must be taken before the loop below overwrites the channels it is averaged
      // from.
      uint8_t g = ramp[(px.b + px.g + px.r) / 3];
      for (int ch = 0; ch < 3; ++ch) {
        if (p == 255) {
          px[ch] = g;
        } else {
          int c = ramp[px[ch]];
          // With an identity ramp and 40 percent, p is 102; a pixel with channels 0, 0, 255
          // averages 85, so its 255 becomes 153 + 34 = 187 and its zeros become 34.
          if (p > 0) c = MulDiv(c, 255 - p, 255) + MulDiv(g, p, 255);
          px[ch] = uint8_t(c);
        }
      }
    }
  }
}

TRect TScanLines::DrawCross(TPoint p, int border, int s, TScanColor borderColor, TScanColor color) {
  int px = p.x, py = p.y;
  // T is half the arm's thickness, counted in diagonal steps: s = 8 gives t = 2, with arm corners
  // reaching s + t = 10 from the centre.
  int t = RoundEven(s * 0.25);
  for (int i = -t; i <= t; ++i) {
    LineP({px + i - s, py - i - s}, {px + i + s, py - i + s}, color);
    // Neighbouring diagonals lie two apart in x - y and would leave a checkerboard of gaps. This
    // extra line fills the odd diagonal between them, and i < t keeps it inside the arm.
    if (i < t) LineP({px + i - s + 1, py - i - s}, {px + i + s, py - i + s - 1}, color);
    LineP({px + i - s, py + i + s}, {px + i + s, py + i - s}, color);
    if (i < t) LineP({px + i - s + 1, py + i + s}, {px + i + s + 1, py + i - s}, color);
  }
  if (border > 0) {
    // The twelve outline corners run clockwise from the upper notch, and the notches lie 2 * t
    // from the centre. The index ranges in the loop below depend on this order.
    std::vector<TPoint> path = {
        {px, py - 2 * t}, {px - t + s, py - t - s}, {px + t + s, py + t - s},
        {px + 2 * t, py}, {px + t + s, py - t + s}, {px - t + s, py + t + s},
        {px, py + 2 * t}, {px + t - s, py + t + s}, {px - t - s, py - t + s},
        {px - 2 * t, py}, {px - t - s, py + t - s}, {px + t - s, py - t - s}};
    for (int pass = 0; pass < border; ++pass) {
      for (size_t i = 0; i < path.size(); ++i) {
        LineP(path[i], path[(i + 1) % path.size()], borderColor);
      }
      for (size_t i = 0; i < path.size(); ++i) {
        // After each pass the outline moves one pixel inwards: corners 11, 0 and 1 go down, 2 to 4
        // left, 5 to 7 up and 8 to 10 right, so a thicker border grows into the cross.
        if (i <= 1 || i == 11)
          path[i].y += 1;
        else if (i <= 4)
          path[i].x -= 1;
        else if (i <= 7)
          path[i].y -= 1;
        else
          path[i].x += 1;
      }
    }
  }
  return {px - s, py - s, px + s, py + s};
}

TRect TScanLines::DrawPlusMinus(bool plus, TPoint p, int border, int size, TScanColor borderColor,
                                TScanColor fillColor) {
  // H is half the bar's thickness: size 10 gives 3, so the horizontal bar is 20 wide and 6 high.
  int h = RoundEven(size * 0.3);
  TRect hb{p.x - size, p.y - h, p.x + size, p.y + h};
  if (!plus) {
    DrawBox(hb, border, borderColor, fillColor);
    return hb;
  }
  TRect vb{p.x - h, p.y - size, p.x + h, p.y + size};
  int b = border;
  // The fill is cut into a middle bar and the pieces above and below it, which do not overlap, so
  // a translucent colour is mixed once per pixel.
  FillRectXY(hb.left + b, hb.top + b, hb.right - b, hb.bottom - b, fillColor);
  FillRectXY(vb.left + b, vb.top + b, vb.right - b, hb.top + b, fillColor);
  FillRectXY(vb.left + b, hb.bottom - b, vb.right - b, vb.bottom - b, fillColor);
  if (b > 0) {
    FillRectXY(vb.left, vb.top, vb.right, vb.top + b, borderColor);
    FillRectXY(vb.left, vb.bottom - b, vb.right, vb.bottom, borderColor);
    // The level strips run on to vb.left + b and cover the inner corners; the upright strips
    // therefore stop at hb.top and start again at hb.bottom, and no border pixel is mixed twice.
    FillRectXY(hb.left, hb.top, vb.left + b, hb.top + b, borderColor);
    FillRectXY(hb.left, hb.bottom - b, vb.left + b, hb.bottom, borderColor);
    FillRectXY(vb.right - b, hb.top, hb.right, hb.top + b, borderColor);
    FillRectXY(vb.right - b, hb.bottom - b, hb.right, hb.bottom, borderColor);
    FillRectXY(hb.left, hb.top + b, hb.left + b, hb.bottom - b, borderColor);
    FillRectXY(hb.right - b, hb.top + b, hb.right, hb.bottom - b, borderColor);
    FillRectXY(vb.left, vb.top + b, vb.left + b, hb.top, borderColor);
    FillRectXY(vb.right - b, vb.top + b, vb.right, hb.top, borderColor);
    FillRectXY(vb.left, hb.bottom, vb.left + b, vb.bottom - b, borderColor);
    FillRectXY(vb.right - b, hb.bottom, vb.right, vb.bottom - b, borderColor);
  }
  return hb;
}

}  // namespace orv
