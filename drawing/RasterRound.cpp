// Round shapes of TScanLines (capsule, round rectangle, discs and rings) and
// tiling.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "drawing/ScanLines.h"

namespace orv {

namespace {

void MixRgb(TScanColor& px, TScanColor c, int a) {
  px.b = uint8_t(Mix(c.b, px.b, a));
  px.g = uint8_t(Mix(c.g, px.g, a));
  px.r = uint8_t(Mix(c.r, px.r, a));
}

// Left and right limits (quarter pixels, 0 = empty) for rows First..Last of a
// capsule, relative to its first end's row.
class SpanTable {
 public:
  SpanTable(int first, int last)
      : first_(first), left_(size_t(last - first + 1)), right_(left_.size()) {}
  bool Has(int r) const { return r >= first_ && r < first_ + int(left_.size()); }
  int& Left(int r) { return Has(r) ? left_[size_t(r - first_)] : dummy_ = 0; }
  int& Right(int r) { return Has(r) ? right_[size_t(r - first_)] : dummy_ = 0; }

 private:
  int first_;
  std::vector<int> left_, right_;
  int dummy_ = 0;
};

void Disc(SpanTable& t, int x4, int r0, int radius) {
  for (int j = -radius; j <= radius; ++j) {
    int h = j == 0 ? 4 * radius : RoundEven(4 * std::sqrt(double(radius * radius - j * j)));
    int& left = t.Left(r0 + j);
    left = left == 0 ? x4 - h : std::min(left, x4 - h);
    int& right = t.Right(r0 + j);
    right = std::max(right, x4 + h);
  }
}

}  // namespace

void TScanLines::DrawCapsule(int x1, int y1, int r1, int x2, int y2, int r2, TScanColor edge,
                             TScanColor fill, uint8_t edgeWidth, uint8_t hatch) {
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(r1, r2);
  }
  r1 = std::abs(r1);
  r2 = std::abs(r2);
  int dx = x2 - x1, dy = y2 - y1;
  int len = RoundEven(std::sqrt(double(dx) * dx + double(dy) * dy));
  int s1 = MulDiv(dx, r1, len), s2 = MulDiv(dx, r2, len);
  // The table covers the shape's own rows, however tall it is.
  SpanTable t(std::min(-r1, dy - r2) - 2, std::max(r1, dy + r2) + 2);
  Disc(t, 4 * x1, 0, r1);
  int a = t.Right(-s1), b = t.Left(s1);
  Disc(t, 4 * x2, dy, r2);
  int rightEnd = t.Right(dy - s2), leftEnd = t.Left(dy + s2);
  for (int row = -s1 + 1; row < dy - s2; ++row) {
    t.Right(row) = a + MulDiv(row + s1, rightEnd - a, dy - s2 + s1);
  }
  for (int row = s1 + 1; row < dy + s2; ++row) {
    t.Left(row) = b + MulDiv(row - s1, leftEnd - b, dy + s2 - s1);
  }
  const int W = RowsWidth(), H = RowsHeight();
  for (int row = -r1 - 2; row <= dy + r2 + 2; ++row) {
    int& left = t.Left(row);
    int& right = t.Right(row);
    if (right <= 0) left = right = 0;
    if (left < 0) left = 0;
    if (left >= 4 * W) left = right = 0;
    if (right >= 4 * W) right = 4 * W - 1;
  }

  const int A = fill.a;
  const int E = edgeWidth;
  TScanColor f = fill, e = edge;
  uint8_t trans[256];
  if (A != 255) {
    for (int ch = 0; ch < 3; ++ch) {
      f[ch] = uint8_t(MulDiv(fill[ch], A, 255));
      e[ch] = uint8_t(MulDiv(edge[ch], A, 255));
    }
    for (int v = 0; v < 256; ++v) trans[v] = uint8_t(MulDiv(v, 255 - A, 256));
  }
  const TScanColor outer = E > 0 ? edge : fill;
  auto write = [&](TScanColor& px, TScanColor c) {  // c already weighted when A < 255
    for (int ch = 0; ch < 3; ++ch) px[ch] = A == 255 ? c[ch] : uint8_t(trans[px[ch]] + c[ch]);
  };
  auto border = [&](int cover) {
    TScanColor c;
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = uint8_t(MulDiv(f[ch], cover, 4) + MulDiv(e[ch], 4 - cover, 4));
    return c;
  };
  auto soft = [&](TScanColor& px, int w) {
    for (int ch = 0; ch < 3; ++ch)
      px[ch] = uint8_t(MulDiv(outer[ch], w, 256) + MulDiv(px[ch], 255 - w, 256));
  };

  int firstY = 0, lastY = 0;
  bool any = false;
  for (int y = y1 - r1; y <= y2 + r2; ++y) {
    int r = y - y1;
    if (y < 0 || y >= H) continue;
    if (hatch > 0 && y % (hatch + 1) == hatch) continue;
    int left = t.Left(r), right = t.Right(r);
    int lx = left / 4, rx = right / 4, lf = left % 4, rf = right % 4;
    if (rx <= 0 || rx - lx < 4) continue;
    if (!any) firstY = y;
    any = true;
    lastY = y;
    TScanColor* row = rows_[size_t(y)];
    int c = 4 - lf;
    soft(row[lx], MulDiv(A, c, 4));
    row[lx].a = 255;
    TScanColor lb = border(c);
    for (int x = lx + 1; x <= std::min(lx + E, W - 1); ++x) write(row[x], lb);
    for (int x = lx + E + 1; x <= std::min(rx - E, W - 1); ++x) write(row[x], f);
    TScanColor rb = border(rf);
    for (int x = std::max(0, rx - E + 1); x <= std::min(rx, W - 1); ++x) write(row[x], rb);
    if (rf > 0 && rx + 1 < W) soft(row[rx + 1], MulDiv(A, rf, 4));
  }
  if (!any) return;
  auto cap = [&](int y, int spanRow) {
    if (y <= 0 || y >= H) return;
    int a0 = t.Left(spanRow) / 4 + 1, b0 = t.Right(spanRow) / 4;
    if (b0 - a0 < 2) return;
    int m = (a0 + b0) / 2;
    TScanColor* row = rows_[size_t(y)];
    for (int x = std::max(0, a0); x <= std::min(b0, W - 1); ++x) {
      soft(row[x], A - MulDiv(A, std::abs(x - m), m - a0 + 1));
      row[x].a = 255;
    }
  };
  cap(firstY - 1, firstY - y1);
  cap(lastY + 1, lastY - y1);
}

void TScanLines::DrawRoundRect(const TRect& rc, int radius, int bw, int shadowWidth,
                               TScanColor border, TScanColor fill) {
  const int rr = std::max(bw, radius);
  const TRect c{rc.left + rr, rc.top + rr, rc.right - rr, rc.bottom - rr};
  const int grow = shadowWidth + 1;
  const int x0 = std::max(0, rc.left - grow), x1 = std::min(RowsWidth() - 1, rc.right + grow);
  const int y0 = std::max(0, rc.top - grow), y1 = std::min(RowsHeight() - 1, rc.bottom + grow);
  const int T1 = (rr - bw) * 64 - 64, T2 = (rr - bw) * 64, T3 = rr * 64 - 64;
  const int T4 = shadowWidth >= 2 ? (shadowWidth + rr) * 64 : 0, T5 = rr * 64;
  const int A = fill.a;
  const double shadowSpan = shadowWidth * 64.0 + 64.0;

  for (int y = y0; y <= y1; ++y) {
    TScanColor* row = rows_[size_t(y)];
    const bool yInside = y > c.top && y < c.bottom;
    const int dyCorner = y <= c.top ? c.top - y : (y >= c.bottom ? y - c.bottom : 0);
    for (int x = x0; x <= x1; ++x) {
      int d;
      if (yInside && x > c.left && x < c.right) {
        d = -100000;
        if (A == 255 && d < T1) {  // the core: a run of the fill colour
          int end = std::min(c.right - 1, x1);
          std::fill(row + x, row + end + 1, fill);
          x = end;
          continue;
        }
      } else {
        const int dxc = x <= c.left ? c.left - x : (x >= c.right ? x - c.right : 0);
        const bool xOut = x <= c.left || x >= c.right;
        const bool yOut = y <= c.top || y >= c.bottom;
        if (xOut && yOut) {
          d = RoundEven(std::sqrt(double(dxc) * dxc + double(dyCorner) * dyCorner) * 64);
        } else {
          d = (xOut ? dxc : dyCorner) * 64;
        }
      }
      TScanColor& px = row[x];
      int k[3] = {0, 0, 0};
      if (A < 255) {
        for (int ch = 0; ch < 3; ++ch) k[ch] = MulDiv(px[ch], 255 - A, 255);
      }
      auto blend = [&](int ch, int v) { return A < 255 ? MulDiv(v, A, 255) + k[ch] : v; };
      if (d < T1) {
        if (A == 255) {
          px = fill;
        } else {
          for (int ch = 0; ch < 3; ++ch) px[ch] = uint8_t(MulDiv(fill[ch], A, 255) + k[ch]);
        }
      } else if (d < T2) {
        int s = T2 - d;
        for (int ch = 0; ch < 3; ++ch) {
          px[ch] = uint8_t(blend(ch, MulDiv(fill[ch], s, 64) + MulDiv(border[ch], 64 - s, 64)));
        }
      } else if (d < T3) {
        if (A == 255) {
          px = border;
        } else {
          for (int ch = 0; ch < 3; ++ch) px[ch] = uint8_t(MulDiv(border[ch], A, 255) + k[ch]);
        }
      } else {
        if (d < T4) {
          double tt = std::abs(d - T3) / shadowSpan;
          int v =
              tt <= 0 ? 0
              : tt >= 1
                  ? 58
                  : RoundEven(58 * (1 + std::sin(std::numbers::pi * tt - std::numbers::pi / 2)) *
                              0.5);
          for (int ch = 0; ch < 3; ++ch) px[ch] = uint8_t(MulDiv(px[ch], 255 - 58 + v, 255));
        }
        if (d < T5) {
          int s = T5 - d;
          for (int ch = 0; ch < 3; ++ch) {
            px[ch] = uint8_t(blend(ch, MulDiv(border[ch], s, 64) + MulDiv(px[ch], 64 - s, 64)));
          }
        }
      }
    }
  }
}

void TScanLines::FillCircle(TPoint c, double radius, TScanColor color) {
  if (!std::isfinite(radius)) return;
  const int A = color.a;
  const int ir = int(radius + 2);
  const int x0 = std::max(0, c.x - ir), x1 = std::min(c.x + ir, RowsWidth() - 1);
  const int y0 = std::max(0, c.y - ir), y1 = std::min(c.y + ir, RowsHeight() - 1);
  for (int y = y0; y <= y1; ++y) {
    TScanColor* row = rows_[size_t(y)];
    const int dy = std::abs(y - c.y);
    for (int x = x0; x <= x1; ++x) {
      const int dx = std::abs(x - c.x);
      double v = dx + dy < radius - 1 ? 2 : radius - std::sqrt(double(dx * dx + dy * dy));
      if (v < 0) continue;
      TScanColor& px = row[x];
      if (v < 1) {
        MixRgb(px, color, RoundEven(A * v));
      } else if (A == 255) {
        px = color;
      } else {
        MixRgb(px, color, A);
      }
    }
  }
}

void TScanLines::DrawCircle(TPoint c, double B, double radius, TScanColor border, TScanColor fill) {
  if (B < 0.1) {
    FillCircle(c, radius, fill);
    return;
  }
  if (!std::isfinite(radius) || !std::isfinite(B)) return;
  const int A = border.a;
  const int ir = int(radius + 2);
  const int x0 = std::max(0, c.x - ir), x1 = std::min(c.x + ir, RowsWidth() - 1);
  const int y0 = std::max(0, c.y - ir), y1 = std::min(c.y + ir, RowsHeight() - 1);
  auto raise = [A](TScanColor& px) { px.a = uint8_t(std::max<int>(A, px.a)); };
  for (int y = y0; y <= y1; ++y) {
    TScanColor* row = rows_[size_t(y)];
    const int dy = std::abs(y - c.y);
    for (int x = x0; x <= x1; ++x) {
      const int dx = std::abs(x - c.x);
      const int m = dx + dy;
      TScanColor& px = row[x];
      double v;
      if (m < radius - B - 1) {
        if (A == 255) {
          px = fill;
          continue;
        }
        v = 10000;
      } else {
        if (m > 1.6 * radius) continue;
        v = radius - std::sqrt(double(dx * dx + dy * dy));
      }
      if (v < 0) continue;
      if (v < 1) {
        int a = RoundEven(A * v);
        TScanColor col = border;
        if (B < 1) {
          int p = v < B ? RoundEven(v * 50 / B) : RoundEven((v - B) / (1 - B) * 50) + 50;
          for (int ch = 0; ch < 3; ++ch) {
            col[ch] = uint8_t(MulDiv(border[ch], 99 - p, 100) + MulDiv(fill[ch], p, 100));
          }
        }
        if (px.a == 0) {
          px = col;
          px.a = uint8_t(a);
        } else {
          MixRgb(px, col, a);
          raise(px);
        }
      } else if (v < B) {
        MixRgb(px, border, A);
        raise(px);
      } else if (v <= B + 1) {
        double w = v - B;
        TScanColor col;
        for (int ch = 0; ch < 3; ++ch)
          col[ch] = uint8_t(int((1 - w) * border[ch]) + int(w * fill[ch]));
        MixRgb(px, col, A);
        raise(px);
      } else if (A == 255) {
        px = fill;
      } else {
        MixRgb(px, fill, A);
        raise(px);
      }
    }
  }
}

void TScanLines::Tile(const TRect& destIn, const TScanLines& source, bool mirror) {
  TRect dest{std::max(0, destIn.left), std::max(0, destIn.top), std::min(destIn.right, RowsWidth()),
             std::min(destIn.bottom, RowsHeight())};
  if (dest.left >= dest.right || dest.top >= dest.bottom) return;
  // The source's ink, cut to the source's own size: no row or column outside it is read.
  TRect ink = source.InkRect;
  TRect s{std::min(ink.left, ink.right), std::min(ink.top, ink.bottom),
          std::max(ink.left, ink.right), std::max(ink.top, ink.bottom)};
  s.left = std::max(0, s.left);
  s.top = std::max(0, s.top);
  s.right = std::min(s.right, source.Width());
  s.bottom = std::min(s.bottom, source.Height());
  if (s.left >= s.right || s.top >= s.bottom) return;
  int tw = std::min(s.Width(), dest.Width()), th = std::min(s.Height(), dest.Height());
  TRect tile{dest.left, dest.top, dest.left + tw, dest.top + th};
  for (int y = tile.top; y < tile.bottom; ++y) {
    const TScanColor* from = source.GetScanLine(s.top + (y - tile.top));
    if (!from) continue;
    std::memcpy(rows_[size_t(y)] + tile.left, from + s.left, size_t(tw) * 4);
  }
  s = tile;
  if (mirror && tile.right < dest.right) {
    int count = std::min(dest.right - tile.right, tw);
    for (int y = tile.top; y < tile.bottom; ++y) {
      TScanColor* row = rows_[size_t(y)];
      for (int j = 0; j < count; ++j) row[tile.right + j] = row[tile.right - 1 - j];
    }
    s.right += count;
  }
  while (s.right < dest.right) {
    int count = std::min(s.Width(), dest.right - s.right);
    for (int y = s.top; y < s.bottom; ++y) {
      TScanColor* row = rows_[size_t(y)];
      std::memcpy(row + s.right, row + s.left, size_t(count) * 4);
    }
    s.right += count;
  }
  const int h = th;
  for (int y = s.bottom; y < dest.bottom; ++y) {
    int k = (y - s.bottom) % h;
    if (mirror && h >= 3) k = std::abs((h - 2) - ((y - s.bottom) % (2 * (h - 1))));
    std::memcpy(rows_[size_t(y)] + s.left, rows_[size_t(s.top + k)] + s.left,
                size_t(dest.right - s.left) * 4);
  }
}

}  // namespace orv
