// Pixel-exact checks of the anti-aliased shapes: each shape is drawn by the
// surface and by a plain per-pixel rendering of its drawing rules below, on
// the same patterned background (varied colours and opacities), and every
// pixel must agree.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "drawing/ScanLines.h"
#include "tests/drawing/TestPixels.h"

namespace orv {
namespace {

// A plain pixel buffer for the per-pixel renderings.
struct Image {
  // Pixels are stored row after row, so pixel (x, y) lies at y * w + x. at() checks nothing:
  // callers test in() first or use coordinates already cut to the image.
  int w, h;
  std::vector<TScanColor> px;
  Image(int width, int height) : w(width), h(height), px(size_t(width * height)) {}
  TScanColor& at(int x, int y) { return px[size_t(y * w + x)]; }
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Round to nearest, halves to even, straight from the maths library.
int Round(double v) {
  // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
  // gives 4, where std::round would give 3 and 4.
  return int(std::nearbyint(v));
}

// Weight a of 0 leaves d and 255 gives s. The two shares are divided separately, so joining them
// into one division could change a result by one.
int MixCh(int s, int d, int a) {
  return MulDiv(s, a, 255) + MulDiv(d, 255 - a, 255);
}

// Only the three colour channels change. The opacity of p stays, so a caller that wants it raised
// has to do so itself.
void MixRgb(TScanColor& p, TScanColor c, int a) {
  for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(MixCh(c[ch], p[ch], a));
}

// ---- FillCircle and DrawCircle ----

void RefFillCircle(Image& im, TPoint c, double radius, TScanColor color) {
  // The box around the centre has a margin for the soft rim. Columns are cut to the image by the
  // loop bounds, rows by in().
  const int A = color.a, ir = int(radius + 2);
  for (int y = c.y - ir; y <= c.y + ir; ++y) {
    for (int x = std::max(0, c.x - ir); x <= std::min(c.x + ir, im.w - 1); ++x) {
      if (!im.in(x, y)) continue;
      const int dx = std::abs(x - c.x), dy = std::abs(y - c.y);
      // v is how deep the pixel lies inside the rim, in pixels. The sum dx + dy is at least the
      // true distance, so below radius - 1 the depth surely exceeds 1 and 2 can stand for it
      // without a root. With radius 7, dx 5 and dy 4 the distance is 6.40, so v is 0.60 and the
      // pixel takes about 60% of the colour.
      const double v = dx + dy < radius - 1 ? 2 : radius - std::sqrt(double(dx * dx + dy * dy));
      TScanColor& p = im.at(x, y);
      if (v < 0) continue;
      if (v < 1) {
        MixRgb(p, color, Round(A * v));
      } else if (A == 255) {
        // An opaque colour replaces the whole pixel, opacity included, while the mixing branches
        // keep the background's opacity.
        p = color;
      } else {
        MixRgb(p, color, A);
      }
    }
  }
}

// Works inwards from the rim by depth v: below 0 nothing, up to 1 the soft outer pixel, up to B
// the border, then one pixel of transition, then the fill. A is the border's opacity and weights
// the fill as well. Borders thinner than 0.1 fall back to the plain disc in the fill colour.
void RefDrawCircle(Image& im, TPoint c, double B, double radius, TScanColor border,
                   TScanColor fill) {
  if (B < 0.1) return RefFillCircle(im, c, radius, fill);
  const int A = border.a, ir = int(radius + 2);
  for (int y = c.y - ir; y <= c.y + ir; ++y) {
    for (int x = std::max(0, c.x - ir); x <= std::min(c.x + ir, im.w - 1); ++x) {
      if (!im.in(x, y)) continue;
      const int dx = std::abs(x - c.x), dy = std::abs(y - c.y), m = dx + dy;
      TScanColor& p = im.at(x, y);
      double v;
      if (m < radius - B - 1) {
        if (A == 255) {
          p = fill;
          continue;
        }
        // Any depth far beyond B + 1 will do: it sends the pixel to the last branch, which mixes
        // the fill by A.
        v = 10000;
      } else {
        // The sum is at most 1.42 times the true distance, so such a pixel lies outside the radius
        // anyway. Leaving early saves the root and changes no pixel.
        if (m > 1.6 * radius) continue;
        v = radius - std::sqrt(double(dx * dx + dy * dy));
      }
      // MixRgb leaves opacity alone, so this lifts it to at least A and keeps a higher value.
      const auto raise = [&] { p.a = uint8_t(std::max<int>(A, p.a)); };
      if (v < 0) continue;
      if (v < 1) {
        const int a = Round(A * v);
        TScanColor col = border;
        // A border thinner than a pixel shares the rim pixel with the fill. pc is the fill's share
        // in percent, reaching 50 where v equals B: with B 0.5, v 0.25 gives 25 and v 0.75 gives
        // 75.
        if (B < 1) {
          const int pc = v < B ? Round(v * 50 / B) : Round((v - B) / (1 - B) * 50) + 50;
          for (int ch = 0; ch < 3; ++ch)
            col[ch] = uint8_t(MulDiv(border[ch], 99 - pc, 100) + MulDiv(fill[ch], pc, 100));
        }
        // A fully transparent pixel has no visible colour to mix with, so it takes the colour
        // unmixed and carries the coverage as its opacity.
        if (p.a == 0) {
          p = col;
          p.a = uint8_t(a);
        } else {
          MixRgb(p, col, a);
          raise();
        }
      } else if (v < B) {
        MixRgb(p, border, A);
        raise();
      } else if (v <= B + 1) {
        // w goes from 0 at the border to 1 at the fill, and each product is cut to a whole number
        // before adding. With B 2 and v 2.25, border 20 and fill 230 give 15 + 57 = 72.
        const double w = v - B;
        TScanColor col;
        for (int ch = 0; ch < 3; ++ch)
          col[ch] = uint8_t(int((1 - w) * border[ch]) + int(w * fill[ch]));
        MixRgb(p, col, A);
        raise();
      } else if (A == 255) {
        p = fill;
      } else {
        MixRgb(p, fill, A);
        raise();
      }
    }
  }
}

// ---- DrawRoundRect (distances in 1/64 pixel) ----

void RefRoundRect(Image& im, const TRect& r, int radius, int b, int sw, TScanColor border,
                  TScanColor fill) {
  // The corner radius is at least the border width, so the inner radius rr - b cannot go negative.
  const int rr = std::max(b, radius);
  // Holds the centres of the corner arcs; all distances are measured outwards from this rectangle.
  // In a box smaller than two radii its left passes its right, and the left and top tests below
  // then win because they come first.
  const TRect c{r.left + rr, r.top + rr, r.right - rr, r.bottom - rr};
  // Distances below T1 are fill, T1 to T2 blends fill into border, T2 to T3 is solid border and T3
  // to T5 the soft outer pixel. Radius 7 with border 3 gives 192, 256, 384 and 448. With border 1,
  // T2 equals T3 and no solid band remains.
  const int T1 = (rr - b) * 64 - 64, T2 = (rr - b) * 64, T3 = rr * 64 - 64;
  // Shadow widths 0 and 1 give 0, which no distance reaching that test is below, so no shadow is
  // drawn.
  const int T4 = sw >= 2 ? (sw + rr) * 64 : 0, T5 = rr * 64;
  const int A = fill.a;
  for (int y = r.top - sw - 1; y <= r.bottom + sw + 1; ++y) {
    for (int x = r.left - sw - 1; x <= r.right + sw + 1; ++x) {
      if (!im.in(x, y)) continue;
      const bool xOut = x <= c.left || x >= c.right, yOut = y <= c.top || y >= c.bottom;
      const int ox = x <= c.left ? c.left - x : x - c.right;
      const int oy = y <= c.top ? c.top - y : y - c.bottom;
      int d;
      if (xOut && yOut) {
        d = Round(std::sqrt(double(ox * ox + oy * oy)) * 64);
      } else if (xOut) {
        d = ox * 64;
      } else if (yOut) {
        d = oy * 64;
      } else {
        // Lies below every threshold, so the middle of the box takes the fill branch.
        d = -100000;
      }
      TScanColor& p = im.at(x, y);
      int k[3] = {0, 0, 0};
      // The background's share is taken before the shadow darkens p, so the later blend adds the
      // unshaded background.
      if (A < 255)
        for (int ch = 0; ch < 3; ++ch) k[ch] = MulDiv(p[ch], 255 - A, 255);
      const auto put = [&](int ch, int v) {
        p[ch] = uint8_t(A < 255 ? MulDiv(v, A, 255) + k[ch] : v);
      };
      if (d < T1) {
        if (A == 255)
          p = fill;
        else
          for (int ch = 0; ch < 3; ++ch) put(ch, fill[ch]);
      } else if (d < T2) {
        // s counts down from 64 at the fill to 0 at the border. Halfway, at 32, fill 230 and
        // border 20 give 115 + 10 = 125.
        const int s = T2 - d;
        for (int ch = 0; ch < 3; ++ch)
          put(ch, MulDiv(fill[ch], s, 64) + MulDiv(border[ch], 64 - s, 64));
      } else if (d < T3) {
        if (A == 255)
          p = border;
        else
          for (int ch = 0; ch < 3; ++ch) put(ch, border[ch]);
      } else {
        if (d < T4) {
          // t goes from 0 at T3 to 1 at T4, and v follows half a sine wave from 0 to 58. The
          // background is thus scaled by 197/255 next to the box, 226/255 halfway and 255/255 at
          // the outer end, with no visible step.
          const double t = std::abs(d - T3) / (sw * 64.0 + 64);
          const int v =
              t <= 0 ? 0
              : t >= 1
                  ? 58
                  : Round(58 * (1 + std::sin(std::numbers::pi * t - std::numbers::pi / 2)) * 0.5);
          for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(MulDiv(p[ch], 255 - 58 + v, 255));
        }
        // Has to follow the shadow step: the border's soft outer pixel blends with the background
        // as already shaded.
        if (d < T5) {
          const int s = T5 - d;
          for (int ch = 0; ch < 3; ++ch)
            put(ch, MulDiv(border[ch], s, 64) + MulDiv(p[ch], 64 - s, 64));
        }
      }
    }
  }
}

// ---- DrawCapsule (quarter pixels across, a span table per row) ----

void RefCapsule(Image& im, int X1, int Y1, int R1, int X2, int Y2, int R2, TScanColor edge,
                TScanColor fill, int E, int hatch) {
  // Puts the upper end first, each radius moving with its centre, so dy is never negative. Rows in
  // the tables count from that first centre.
  if (Y2 < Y1) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
    std::swap(R1, R2);
  }
  std::map<int, int> L, R;  // a missing row reads 0, empty
  const int dx = X2 - X1, dy = Y2 - Y1;
  const int len = Round(std::sqrt(double(dx * dx + dy * dy)));
  // The straight sides touch the discs off the centre rows: the right side at rows -s1 and dy -
  // s2, the left at s1 and dy + s2. From (30,20) to (90,75) with radius 7, len is 81 and both
  // shifts are 5.
  const int s1 = MulDiv(dx, R1, len), s2 = MulDiv(dx, R2, len);
  const auto disc = [&](int x4, int r0, int rad) {
    for (int j = -rad; j <= rad; ++j) {
      const int h = j == 0 ? 4 * rad : Round(4 * std::sqrt(double(rad * rad - j * j)));
      int& l = L[r0 + j];
      // 0 marks a row not set yet. Without this test std::min would keep the 0 and stretch the row
      // to the left edge.
      l = l == 0 ? x4 - h : std::min(l, x4 - h);
      int& rt = R[r0 + j];
      rt = std::max(rt, x4 + h);
    }
  };
  disc(4 * X1, 0, R1);
  // Read before the second disc is entered, since that disc may widen these same rows.
  const int a = R[-s1], b = L[s1];
  disc(4 * X2, dy, R2);
  const int rightEnd = R[dy - s2], leftEnd = L[dy + s2];
  // Between the touching rows the sides are straight lines, which replace whatever the discs left
  // there.
  for (int row = -s1 + 1; row < dy - s2; ++row)
    R[row] = a + MulDiv(row + s1, rightEnd - a, dy - s2 + s1);
  for (int row = s1 + 1; row < dy + s2; ++row)
    L[row] = b + MulDiv(row - s1, leftEnd - b, dy + s2 - s1);
  // Cuts spans to the surface, in quarter pixels: at width 120 the valid range is 0 to 479. Rows
  // wholly to the left or right become 0, 0 and are skipped later.
  for (auto& [row, right] : R) {
    int& left = L[row];
    if (right <= 0) left = right = 0;
    if (left < 0) left = 0;
    if (left >= 4 * im.w) left = right = 0;
    if (right >= 4 * im.w) right = 4 * im.w - 1;
  }
  const int A = fill.a;
  TScanColor f = fill, e = edge;
  // Scales both colours by the opacity once, so put() only has to fade the background and add.
  if (A != 255) {
    for (int ch = 0; ch < 3; ++ch) {
      f[ch] = uint8_t(MulDiv(fill[ch], A, 255));
      e[ch] = uint8_t(MulDiv(edge[ch], A, 255));
    }
  }
  const auto put = [&](TScanColor& p, TScanColor c) {
    for (int ch = 0; ch < 3; ++ch)
      p[ch] = uint8_t(A == 255 ? c[ch] : MulDiv(p[ch], 255 - A, 256) + c[ch]);
  };
  const TScanColor outer = E > 0 ? edge : fill;
  const auto soft = [&](TScanColor& p, int w) {
    for (int ch = 0; ch < 3; ++ch)
      p[ch] = uint8_t(MulDiv(outer[ch], w, 256) + MulDiv(p[ch], 255 - w, 256));
  };
  // cover is the fill's share in quarters: 4 gives pure fill, 0 pure edge colour.
  const auto mixed = [&](int cover) {
    TScanColor c;
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = uint8_t(MulDiv(f[ch], cover, 4) + MulDiv(e[ch], 4 - cover, 4));
    return c;
  };
  int first = 0, last = 0;
  bool any = false;
  for (int y = Y1 - R1; y <= Y2 + R2; ++y) {
    // With hatch 2, surface rows 2, 5, 8 and so on stay undrawn. The pattern is tied to the
    // surface, not to the capsule.
    if (y < 0 || y >= im.h || (hatch > 0 && y % (hatch + 1) == hatch)) continue;
    const int left = L[y - Y1], right = R[y - Y1];
    // Splits quarter positions into a pixel and a remainder. A left end of 41 is pixel 10 with
    // remainder 1, so three quarters of that pixel are covered. Rows spanning fewer than 4 pixels
    // are left out.
    const int lx = left / 4, rx = right / 4, lf = left % 4, rf = right % 4;
    if (rx <= 0 || rx - lx < 4) continue;
    if (!any) first = y;
    any = true;
    last = y;
    const int c = 4 - lf;
    soft(im.at(lx, y), MulDiv(A, c, 4));
    im.at(lx, y).a = 255;
    for (int x = lx + 1; x <= rx; ++x) {
      if (!im.in(x, y)) continue;
      if (x <= lx + E)
        put(im.at(x, y), mixed(c));
      else if (x <= rx - E)
        put(im.at(x, y), f);
      else
        put(im.at(x, y), mixed(rf));
    }
    if (rf > 0 && im.in(rx + 1, y)) soft(im.at(rx + 1, y), MulDiv(A, rf, 4));
  }
  if (!any) return;
  // Softens the rounded ends with one extra row above the first drawn row and one below the last,
  // strongest in the middle. For pixels 10 to 20 and A 90, the weight is 90 at pixel 15 and falls
  // to 15 at both ends.
  const auto cap = [&](int y, int row) {
    if (y <= 0 || y >= im.h) return;
    const int ca = L[row] / 4 + 1, cb = R[row] / 4;
    if (cb - ca < 2) return;
    const int m = (ca + cb) / 2;
    for (int x = ca; x <= cb; ++x) {
      if (!im.in(x, y)) continue;
      soft(im.at(x, y), A - MulDiv(A, std::abs(x - m), m - ca + 1));
      im.at(x, y).a = 255;
    }
  };
  cap(first - 1, first - Y1);
  cap(last + 1, last - Y1);
}

// ---- LineAA (Xiaolin Wu) ----

void RefLineAA(Image& im, double x1, double y1, double x2, double y2, TScanColor color) {
  const double k = color.a / 255.0;
  const bool full = color.a == 255;
  const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  // Swapping the axes makes m run along the longer one, so every step has a pixel and the slope
  // stays within 1. plot() swaps them back.
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Needs ends that differ, otherwise this divides 0 by 0.
  const double g = (y2 - y1) / (x2 - x1);
  // floor keeps the fraction positive left of and above the image: -0.25 gives 0.75, where a cast
  // to int would give -0.25.
  const auto fpart = [](double v) { return v - std::floor(v); };
  const auto plot = [&](int m, int n, double c) {
    const int x = steep ? n : m, y = steep ? m : n;
    if (!im.in(x, y)) return;
    TScanColor& p = im.at(x, y);
    const double c2 = c * k;
    for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(int(color[ch] * c2) + int(p[ch] * (1 - c2)));
    if (full) p.a = 255;
  };
  const int xe = Round(x1);
  const double ye = y1 + g * (xe - x1);
  // Share of the end column that the line covers. A start at exactly 10 gives 0.5, so a
  // whole-number end is drawn at half strength.
  double gap = 1 - fpart(x1 + 0.5);
  plot(xe, int(std::floor(ye)), (1 - fpart(ye)) * gap);
  plot(xe, int(std::floor(ye)) + 1, fpart(ye) * gap);
  double i = ye + g;
  const int xe2 = Round(x2);
  const double ye2 = y2 + g * (xe2 - x2);
  gap = fpart(x2 + 0.5);
  plot(xe2, int(std::floor(ye2)), (1 - fpart(ye2)) * gap);
  plot(xe2, int(std::floor(ye2)) + 1, fpart(ye2) * gap);
  // Both end columns are already plotted; including them here would blend them twice.
  for (int m = xe + 1; m <= xe2 - 1; ++m) {
    plot(m, int(std::floor(i)), 1 - fpart(i));
    plot(m, int(std::floor(i)) + 1, fpart(i));
    // The sum is carried along on purpose: computing ye + g * n afresh could round differently and
    // tip a channel over to the next whole number.
    i += g;
  }
}

// ---- the comparison ----

constexpr int kW = 120, kH = 100;

// Varied colours, with opacity 0, 255 and values between.
TScanColor Background(int x, int y) {
  // Unsigned arithmetic wraps, so the hash is the same on every run. Its low three bytes give the
  // colour and the top byte picks the opacity, with 255 listed twice to come up more often.
  const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
  const uint8_t alphas[] = {0, 255, 255, 128, 30};
  return TScanColor::Rgba(int(h % 256), int((h >> 8) % 256), int((h >> 16) % 256),
                          alphas[(h >> 24) % 5]);
}

struct ShapeCase {
  std::string name;
  std::function<void(TScanLines&)> draw;
  std::function<void(Image&)> reference;
};

// Gives both buffers the same background, draws once into each and compares. At most three pixels
// are described, so a badly wrong shape doesn't flood the log; the total follows.
void ExpectSamePixels(const ShapeCase& c) {
  auto surface = TScanLines::CreateSize(kW, kH);
  Image expected(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) surface->GetScanLine(y)[x] = expected.at(x, y) = Background(x, y);
  }
  c.draw(*surface);
  c.reference(expected);
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const TScanColor got = surface->GetScanLine(y)[x], want = expected.at(x, y);
      if (got == want) continue;
      if (++wrong <= 3) {
        ADD_FAILURE() << c.name << " at " << x << "," << y << ": got " << std::hex << got.Value()
                      << " want " << want.Value();
      }
    }
  }
  EXPECT_EQ(wrong, 0) << c.name;
}

const TScanColor kInk = TScanColor::Rgba(20, 30, 140);
const TScanColor kPaint = TScanColor::Rgba(230, 160, 40);
const TScanColor kHalfInk = TScanColor::Rgba(20, 30, 140, 128);
const TScanColor kHalfPaint = TScanColor::Rgba(230, 160, 40, 90);

std::string Name(const char* shape, double a, double b = 0) {
  return std::string(shape) + " " + std::to_string(a) + " " + std::to_string(b);
}

// Borders below one pixel reach the shared rim pixel, and borders wider than the radius leave no
// room for the fill.
TEST(ShapesExact, DiscsAndRingsAtEverySize) {
  std::vector<ShapeCase> cases;
  for (double radius : {1.0, 2.0, 7.0, 40.0, 1.5, 2.25, 7.5, 39.7}) {
    for (TPoint c : {TPoint{60, 50}, TPoint{3, 96}}) {  // whole, and cut by the edges
      for (TScanColor color : {kPaint, kHalfPaint}) {
        cases.push_back({Name("disc", radius, c.x),
                         [=](TScanLines& s) { s.FillCircle(c, radius, color); },
                         [=](Image& im) { RefFillCircle(im, c, radius, color); }});
      }
      for (double border : {0.5, 1.0, 2.0, 3.5}) {
        for (TScanColor ink : {kInk, kHalfInk}) {
          cases.push_back({Name("ring", radius, border),
                           [=](TScanLines& s) { s.DrawCircle(c, border, radius, ink, kPaint); },
                           [=](Image& im) { RefDrawCircle(im, c, border, radius, ink, kPaint); }});
        }
      }
    }
  }
  for (const ShapeCase& c : cases) ExpectSamePixels(c);
}

TEST(ShapesExact, RoundRectanglesWithAndWithoutShadow) {
  std::vector<ShapeCase> cases;
  for (int radius : {1, 2, 7, 40}) {
    // One box lies whole on the surface, one is cut by the left and bottom edges, and one is
    // smaller than two of the larger radii.
    for (TRect r : {TRect{20, 15, 100, 85}, TRect{-10, 60, 50, 130}, TRect{30, 30, 45, 40}}) {
      for (int border : {1, 3}) {
        for (int shadow : {0, 1, 2, 8}) {
          for (TScanColor paint : {kPaint, kHalfPaint}) {
            cases.push_back(
                {Name("round rect", radius, border * 100 + shadow),
                 [=](TScanLines& s) { s.DrawRoundRect(r, radius, border, shadow, kInk, paint); },
                 [=](Image& im) { RefRoundRect(im, r, radius, border, shadow, kInk, paint); }});
          }
        }
      }
    }
  }
  for (const ShapeCase& c : cases) ExpectSamePixels(c);
}

TEST(ShapesExact, CapsulesInEveryDirection) {
  struct Ends {
    int x1, y1, x2, y2;
  };
  // Covers upright, level and slanting strokes, ends given bottom first, two equal ends, strokes
  // cut by the edges and one shorter than its radii.
  const Ends ends[] = {{60, 20, 60, 80}, {30, 50, 90, 50},  {30, 20, 90, 75},
                       {90, 15, 35, 80}, {60, 80, 40, 20},  {60, 50, 60, 50},
                       {2, 40, 70, 95},  {110, 5, 118, 90}, {50, 30, 57, 33}};
  std::vector<ShapeCase> cases;
  for (int radius : {1, 2, 7, 40}) {
    for (const Ends& e : ends) {
      for (int edgeWidth : {0, 1, 2}) {
        for (TScanColor paint : {kPaint, kHalfPaint}) {
          const int r2 = radius == 40 ? 12 : radius;  // ends of different size too
          const int hatch = edgeWidth == 2 ? 2 : 0;
          cases.push_back({Name("capsule", radius, e.x1 * 1000 + e.y1 * 10 + edgeWidth),
                           [=](TScanLines& s) {
                             s.DrawCapsule(e.x1, e.y1, radius, e.x2, e.y2, r2, kInk, paint,
                                           uint8_t(edgeWidth), uint8_t(hatch));
                           },
                           [=](Image& im) {
                             RefCapsule(im, e.x1, e.y1, radius, e.x2, e.y2, r2, kInk, paint,
                                        edgeWidth, hatch);
                           }});
        }
      }
    }
  }
  for (const ShapeCase& c : cases) ExpectSamePixels(c);
}

TEST(ShapesExact, AntiAliasedLinesAtSubPixelEnds) {
  // The fixed seed repeats the same lines on each run, though another standard library may turn it
  // into other numbers. The range reaches 30 pixels past every side, so many lines are clipped.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-30, kW + 30), y(-30, kH + 30);
  std::vector<ShapeCase> cases;
  for (int i = 0; i < 300; ++i) {
    // Separate declarators are evaluated in order. Drawing the numbers inside one call's arguments
    // would leave their order open.
    const double x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
    const TScanColor ink = i % 3 == 0 ? kHalfInk : kInk;
    cases.push_back({Name("line", x1, y1), [=](TScanLines& s) { s.LineAA(x1, y1, x2, y2, ink); },
                     [=](Image& im) { RefLineAA(im, x1, y1, x2, y2, ink); }});
  }
  // Short, steep, flat and exactly diagonal lines with whole and half ends.
  const std::array<double, 4> lines[] = {{10, 10, 11, 12},
                                         {10.5, 10.5, 30.5, 11},
                                         {5, 5, 25, 25},
                                         {0, 99.5, 119.5, 0},
                                         {60, 2, 61, 97}};
  for (const auto& l : lines) {
    cases.push_back({Name("line", l[0], l[1]),
                     [=](TScanLines& s) { s.LineAA(l[0], l[1], l[2], l[3], kInk); },
                     [=](Image& im) { RefLineAA(im, l[0], l[1], l[2], l[3], kInk); }});
  }
  for (const ShapeCase& c : cases) ExpectSamePixels(c);
}

}  // namespace
}  // namespace orv
