// Round shapes of TScanLines (capsule, round rectangle, discs and rings) and
// tiling.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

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

// Distances are in 1/64 pixel. Beside the straight edges a pixel's distance is
// the same along its row (above and below the core) or its column (left and
// right of it), so those runs are filled at once where the result does not
// depend on the pixel; square roots are taken only in the corner zones.
void TScanLines::DrawRoundRect(const TRect& rc, int radius, int bw, int shadowWidth,
                               TScanColor border, TScanColor fill) {
  const int rr = std::max(bw, radius);
  const TRect c{rc.left + rr, rc.top + rr, rc.right - rr, rc.bottom - rr};
  const int grow = shadowWidth + 1;
  const int x0 = std::max(0, rc.left - grow), x1 = std::min(RowsWidth() - 1, rc.right + grow);
  const int y0 = std::max(0, rc.top - grow), y1 = std::min(RowsHeight() - 1, rc.bottom + grow);
  if (x0 > x1) return;
  const int T1 = (rr - bw) * 64 - 64, T2 = (rr - bw) * 64, T3 = rr * 64 - 64;
  const int T4 = shadowWidth >= 2 ? (shadowWidth + rr) * 64 : 0, T5 = rr * 64;
  const int A = fill.a;
  const double shadowSpan = shadowWidth * 64.0 + 64.0;

  // The colour of a pixel at distance d when it replaces the pixel whole.
  auto solid = [&](int d, TScanColor& out) {
    if (A != 255 || d >= T3 || (d >= T1 && d < T2)) return false;
    out = d < T1 ? fill : border;
    return true;
  };
  auto shade = [&](TScanColor& px, int d) {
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
        int v = tt <= 0 ? 0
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
  };
  // Pixels From..To of a row that share the distance d.
  auto run = [&](TScanColor* row, int from, int to, int d) {
    from = std::max(from, x0);
    to = std::min(to, x1);
    if (from > to) return;
    TScanColor colour;
    if (solid(d, colour)) {
      FillPixels(row + from, row + to + 1, colour);
    } else {
      for (int x = from; x <= to; ++x) shade(row[x], d);
    }
  };
  // Corner distances by offsets (dx, dy) from the core's corner, 0..n each:
  // the four corners share them.
  const int n = rr + grow;
  const bool table = n >= 0 && n <= 256;
  std::vector<int> corners(table ? size_t(n + 1) * size_t(n + 1) : 0);
  for (int dy = 0; table && dy <= n; ++dy) {
    for (int dx = 0; dx <= dy; ++dx) {
      const int d = RoundEven(std::sqrt(double(dx) * dx + double(dy) * dy) * 64);
      corners[size_t(dy) * size_t(n + 1) + size_t(dx)] = d;
      corners[size_t(dx) * size_t(n + 1) + size_t(dy)] = d;
    }
  }
  // The left part of a row is x <= c.left, the right part x > c.left and
  // x >= c.right, the middle c.left < x < c.right.
  const int leftEnd = std::min(c.left, x1);
  const int rightStart = std::max({c.left + 1, c.right, x0});
  for (int y = y0; y <= y1; ++y) {
    TScanColor* row = rows_[size_t(y)];
    const bool yOut = y <= c.top || y >= c.bottom;
    if (!yOut) {
      for (int x = x0; x <= leftEnd; ++x) run(row, x, x, (c.left - x) * 64);
      run(row, c.left + 1, c.right - 1, -100000);
      for (int x = rightStart; x <= x1; ++x) run(row, x, x, (x - c.right) * 64);
      continue;
    }
    const int dyc = y <= c.top ? c.top - y : y - c.bottom;
    const int* distances = table ? corners.data() + size_t(dyc) * size_t(n + 1) : nullptr;
    auto corner = [&](int dxc) {
      if (distances) return distances[dxc];
      return RoundEven(std::sqrt(double(dxc) * dxc + double(dyc) * dyc) * 64);
    };
    for (int x = x0; x <= leftEnd; ++x) shade(row[x], corner(c.left - x));
    run(row, c.left + 1, c.right - 1, dyc * 64);
    for (int x = rightStart; x <= x1; ++x) shade(row[x], corner(x - c.right));
  }
}

namespace {

// The largest dx in -1..Limit for which Inside holds, when Inside holds for a
// prefix of 0..Limit (it only turns false as dx grows). Guess is where to
// start looking; each step evaluates the exact per-pixel rule.
template <class Pred>
int LastInside(int guess, int limit, Pred inside) {
  int dx = std::clamp(guess, -1, limit);
  while (dx < limit && inside(dx + 1)) ++dx;
  while (dx >= 0 && !inside(dx)) --dx;
  return dx;
}

// floor(sqrt(r^2 - dy^2)) as a starting guess; -1 when the row misses the radius.
int HalfChord(double r, int dy) {
  const double q = r * r - double(dy) * dy;
  if (!(r > 0) || !(q >= 0)) return -1;
  const double w = std::sqrt(q);
  return w < 2147483647.0 ? int(w) : 2147483647;
}

// Calls Row(dy, rows, count) once for each distance dy from the centre row Cy
// that a row of Y0..Y1 has, with the one or two rows at that distance: the
// rows above and below the centre share all their arithmetic.
template <class F>
void ForMirroredRows(int cy, int y0, int y1, F row) {
  if (y0 > y1) return;
  const int far = std::max(std::abs(y0 - cy), std::abs(y1 - cy));
  const int near = cy >= y0 && cy <= y1 ? 0 : std::min(std::abs(y0 - cy), std::abs(y1 - cy));
  for (int dy = near; dy <= far; ++dy) {
    int rows[2], count = 0;
    if (cy - dy >= y0 && cy - dy <= y1) rows[count++] = cy - dy;
    if (dy > 0 && cy + dy >= y0 && cy + dy <= y1) rows[count++] = cy + dy;
    if (count > 0) row(dy, rows, count);
  }
}

}  // namespace

// Every pixel's value v falls as its distance from the centre grows, so each
// row is a run of full pixels with a few edge pixels on either side: the run's
// end is found with the per-pixel rule near the guessed chord and filled at
// once, and only the edge pixels are worked out one by one.
void TScanLines::FillCircle(TPoint c, double radius, TScanColor color) {
  if (!std::isfinite(radius)) return;
  const int A = color.a;
  const int ir = int(radius + 2);
  const int x0 = std::max(0, c.x - ir), x1 = std::min(c.x + ir, RowsWidth() - 1);
  const int y0 = std::max(0, c.y - ir), y1 = std::min(c.y + ir, RowsHeight() - 1);
  if (x0 > x1) return;
  std::vector<std::pair<int, int>> edges;  // (dx, weight) beyond the full run
  ForMirroredRows(c.y, y0, y1, [&](int dy, const int* ys, int count) {
    auto value = [&](int dx) { return radius - std::sqrt(double(dx) * dx + double(dy) * dy); };
    auto full = [&](int dx) { return dx + dy < radius - 1 || value(dx) >= 1; };
    const int inner = LastInside(HalfChord(radius - 1, dy), ir, full);
    edges.clear();
    for (int dx = inner + 1; dx <= ir; ++dx) {
      const double v = value(dx);
      if (v < 0) break;
      edges.emplace_back(dx, RoundEven(A * v));
    }
    for (int k = 0; k < count; ++k) {
      TScanColor* row = rows_[size_t(ys[k])];
      if (inner >= 0) {
        const int from = std::max(x0, c.x - inner), to = std::min(x1, c.x + inner);
        if (A == 255) {
          if (from <= to) FillPixels(row + from, row + to + 1, color);
        } else {
          for (int x = from; x <= to; ++x) MixRgb(row[x], color, A);
        }
      }
      for (const auto& [dx, a] : edges) {
        if (c.x - dx >= x0 && c.x - dx <= x1) MixRgb(row[c.x - dx], color, a);
        if (dx > 0 && c.x + dx >= x0 && c.x + dx <= x1) MixRgb(row[c.x + dx], color, a);
      }
    }
  });
}

// As FillCircle: per row a run of inside pixels found with the per-pixel rule,
// and the pixels of the edges and the ring worked out one by one.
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
  if (x0 > x1) return;
  auto raise = [A](TScanColor& px) { px.a = uint8_t(std::max<int>(A, px.a)); };
  auto inside = [&](TScanColor& px) {
    if (A == 255) {
      px = fill;
    } else {
      MixRgb(px, fill, A);
      raise(px);
    }
  };
  // A pixel outside the inside run, with its value v (0 <= v <= B + 1).
  auto shade = [&](TScanColor& px, double v) {
    if (v < 1) {
      const int a = RoundEven(A * v);
      TScanColor col = border;
      if (B < 1) {
        const int p = v < B ? RoundEven(v * 50 / B) : RoundEven((v - B) / (1 - B) * 50) + 50;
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
      const double w = v - B;
      TScanColor col;
      for (int ch = 0; ch < 3; ++ch)
        col[ch] = uint8_t(int((1 - w) * border[ch]) + int(w * fill[ch]));
      MixRgb(px, col, A);
      raise(px);
    } else {
      inside(px);
    }
  };
  std::vector<double> values;  // v for dx = inner + 1.. beyond the inside run
  ForMirroredRows(c.y, y0, y1, [&](int dy, const int* ys, int count) {
    auto value = [&](int dx) { return radius - std::sqrt(double(dx) * dx + double(dy) * dy); };
    auto deep = [&](int dx) { return dx + dy < radius - B - 1; };
    auto skipped = [&](int dx) { return dx + dy > 1.6 * radius; };
    auto isInside = [&](int dx) { return deep(dx) || (!skipped(dx) && value(dx) > B + 1); };
    const int inner = LastInside(HalfChord(radius - B - 1, dy), ir, isInside);
    values.clear();
    for (int dx = inner + 1; dx <= ir; ++dx) {
      if (skipped(dx)) break;
      const double v = value(dx);
      if (v < 0) break;
      values.push_back(v);
    }
    for (int k = 0; k < count; ++k) {
      TScanColor* row = rows_[size_t(ys[k])];
      if (inner >= 0) {
        const int from = std::max(x0, c.x - inner), to = std::min(x1, c.x + inner);
        if (A == 255) {
          if (from <= to) FillPixels(row + from, row + to + 1, fill);
        } else {
          for (int x = from; x <= to; ++x) inside(row[x]);
        }
      }
      for (size_t n = 0; n < values.size(); ++n) {
        const int dx = inner + 1 + int(n);
        if (c.x - dx >= x0 && c.x - dx <= x1) shade(row[c.x - dx], values[n]);
        if (dx > 0 && c.x + dx >= x0 && c.x + dx <= x1) shade(row[c.x + dx], values[n]);
      }
    }
  });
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
