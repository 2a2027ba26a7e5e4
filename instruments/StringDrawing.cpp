/*
 * Paints strings or their shadows onto scan lines, one kind per call as direction selects.
 * DrawStrings walks the leaf segments of each string, and DrawStringSegment clips each to the
 * surface and picks the level or the sloped painter. Shadows darken the pixels already there, so a
 * shadow pass run after the strings would darken these too where they overlap.
 */
#include "instruments/StringDrawing.h"

#include <algorithm>

namespace orv {
namespace {

// The profile to draw for Index: an empty one falls back to the nearest
// lower one that is not empty; nil for none.
const TStringProfile* DrawnProfile(int index) {
  // Index 0 means no string and is not tried. Requiring a positive Period also protects the modulo
  // in RowColor.
  for (int i = std::min(index, kStringProfileCount - 1); i > 0; --i) {
    const TStringProfile& p = StringProfile(i);
    if (p.Period > 0) return &p;
  }
  return nullptr;
}

bool InBody(const TStringDrawArea& area, int x) {
  return x >= area.BodyLeft && x <= area.BodyRight;
}

void Darken(TScanColor& px, int factor, int divisor) {
  px.b = static_cast<uint8_t>(px.b * factor / divisor);
  px.g = static_cast<uint8_t>(px.g * factor / divisor);
  px.r = static_cast<uint8_t>(px.r * factor / divisor);
}

// Colour of profile row L at column X laid over Old with the row's opacity.
TScanColor RowColor(const TStringProfile& p, int l, int x, TScanColor old) {
  // The colours repeat every Period columns, which needs x to be at least 0; DrawStringSegment
  // clips to that. Opacity 128 of 200 over 100 gives 100 + 49 = 149.
  const TScanColor c = p.Colors[static_cast<size_t>(l)][static_cast<size_t>(x % p.Period)];
  const int a = p.Opacity[static_cast<size_t>(l)];
  if (a == 255) return c;
  TScanColor out = old;
  for (int ch = 0; ch < 3; ++ch)
    out[ch] = static_cast<uint8_t>(c[ch] * a / 256 + old[ch] * (255 - a) / 256);
  return out;
}

bool OnBoard(const TStringDrawArea& area, int y) {
  return y >= area.BoardTop && y <= area.BoardBottom;
}

// A larger Shadow value darkens more, and 0 skips the row. With 100, a channel of 200 becomes 200
// * 400 / 512 = 156 on dark wood, and 78 otherwise, where the factor is halved. Over the body the
// shadow falls 4 rows lower.
void LevelShadow(TScanLines& s, const TStringDrawArea& area, const TStringProfile& p, int x0,
                 int x1, int ys) {
  for (int l = 0; l < p.Rows; ++l) {
    const int k = p.Shadow[static_cast<size_t>(l)];
    const int y = ys + l + 1;
    if (k == 0 || !OnBoard(area, y)) continue;
    int w = 500 - k;
    if (!area.DarkWood) w /= 2;
    TScanColor* row = s.GetScanLine(y);
    TScanColor* lower = y + 4 < area.BoardBottom + 4 ? s.GetScanLine(y + 4) : nullptr;
    for (int x = x0; x <= x1; ++x) {
      if (InBody(area, x)) {
        if (lower != nullptr) Darken(lower[x], w, 512);
      } else if (row != nullptr) {
        Darken(row[x], w, 512);
      }
    }
  }
}

void LevelString(TScanLines& s, const TStringDrawArea& area, const TStringProfile& p, int x0,
                 int x1, int ys) {
  for (int l = 0; l < p.Rows; ++l) {
    const int y = ys + l + 1;
    TScanColor* row = OnBoard(area, y) ? s.GetScanLine(y) : nullptr;
    if (row == nullptr) continue;
    for (int x = x0; x <= x1; ++x) {
      const TScanColor c = RowColor(p, l, x, row[x]);
      row[x].b = c.b;
      row[x].g = c.g;
      row[x].r = c.r;
    }
  }
}

// Strength of a sloped shadow's row I.
int SlopeShadowStrength(int i, int h) {
  if (i < 0 || i >= h) return 10;
  if (i == 0 || i == h - 1) return 40;
  if (i == 1 || i == h - 2) return 80;
  return 120;
}

void SlopedSegment(TScanLines& s, const TStringDrawArea& area, const TStringProfile& p,
                   int direction, int xs, int xe, int ys, int ye, int x0, int x1) {
  const int h = p.Rows;
  const int64_t span = xe - xs + 1;
  for (int x = x0; x <= x1; ++x) {
    // The vertical shift in 1/256 rows is measured from the unclipped xs, so clipping does not
    // change the slope. Splitting rounds down for negative shifts too: -300 gives d = -2 and c =
    // 212, which keeps c within 0 to 255.
    const int64_t f = int64_t(ye - ys) * (x - xs + 1) * 256 / span;
    const int d = static_cast<int>(f >= 0 ? f / 256 : -((-f + 255) / 256));
    const int c = static_cast<int>(f - int64_t(d) * 256);
    // A fractional shift spreads the profile over one row more than it has, so the loop starts at
    // -1. Each pixel mixes rows l and l + 1 by c, with the background standing in beyond either
    // edge.
    for (int l = -1; l <= h - 1; ++l) {
      int y = ys + l + d + 1;
      if (!OnBoard(area, y)) continue;
      if (direction == kDrawShadows) {
        if (InBody(area, x)) {
          y += 4;
          if (y >= area.BoardBottom) continue;
        }
        TScanColor* row = s.GetScanLine(y);
        if (row == nullptr) continue;
        const int sa = SlopeShadowStrength(l, h);
        const int sb = SlopeShadowStrength(l + 1, h);
        const int kept = sa == sb ? 255 - sa : 255 - sa * c / 256 - sb * (255 - c) / 256;
        Darken(row[x], kept, 256);
      } else {
        TScanColor* row = s.GetScanLine(y);
        if (row == nullptr) continue;
        const TScanColor old = row[x];
        const TScanColor u = l == -1 ? old : RowColor(p, l, x, old);
        const TScanColor v = l == h - 1 ? old : RowColor(p, l + 1, x, old);
        for (int ch = 0; ch < 3; ++ch)
          row[x][ch] = static_cast<uint8_t>(u[ch] * c / 256 + v[ch] * (255 - c) / 256);
      }
    }
  }
}

}  // namespace

void DrawStringSegment(TScanLines& surface, const TStringDrawArea& area, int profile, int direction,
                       int xs, int xe, int ys, int ye) {
  if (profile == 0 || xs > xe || xe < 0 || xs >= surface.Width()) return;
  const TStringProfile* p = DrawnProfile(profile);
  if (p == nullptr) return;
  const int x0 = std::max(xs, 0);
  const int x1 = std::min(xe, surface.Width() - 1);
  // Offsets differ along a bent segment, so level painting covers just the case where both ends
  // share a row.
  if (ys != ye) {
    SlopedSegment(surface, area, *p, direction, xs, xe, ys, ye, x0, x1);
  } else if (direction == kDrawShadows) {
    LevelShadow(surface, area, *p, x0, x1, ys);
  } else {
    LevelString(surface, area, *p, x0, x1, ys);
  }
}

void DrawStrings(TScanLines& surface, const TStringsMetrics& strings, const TStringDrawArea& area,
                 int direction) {
  for (int s = 1; s <= strings.Count(); ++s) {
    // Strings count from 1, and At must answer an entry for each number up to Count, since the
    // result is dereferenced unchecked.
    const TStringMetrics& m = *strings.At(s);
    for (const TStringSegment* leaf : m.Leaves()) {
      int os = leaf->OffsetStart;
      int oe = leaf->OffsetEnd;
      // The extra shadow offsets can tilt a shadow even where the string itself is level, so the
      // two passes may use different painters for the same leaf.
      if (direction == kDrawShadows) {
        os += leaf->ShadowStart;
        oe += leaf->ShadowEnd;
      }
      DrawStringSegment(surface, area, m.Primary, direction, leaf->XStart, leaf->XEnd, m.Top + os,
                        m.Top + oe);
      if (m.Secondary > 0)
        DrawStringSegment(surface, area, m.Secondary, direction, leaf->XStart, leaf->XEnd,
                          m.SecondaryTop + os, m.SecondaryTop + oe);
    }
  }
}

}  // namespace orv
