#pragma once

namespace orv {

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

// A rectangle by its edges; right and bottom lie just outside it.
struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Rectangle arithmetic (Rect.cpp).
int RectCenterX(const TRect& rect);
int RectCenterY(const TRect& rect);
int RectAbsWidth(const TRect& rect);
int RectAbsHeight(const TRect& rect);
// |width x height|.
int RectArea(const TRect& rect);
TPoint MakePoint(int x, int y);
// Src narrowed to an aspect (width / height) between MinAspect and MaxAspect.
// Anchor (a clock position, 0 for the centre) says which side stays: a
// too-tall rectangle keeps its top for 1, 2, 10, 11, 12, is centred for 0, 3,
// 9 and keeps its bottom otherwise; a too-wide one keeps its right edge for
// 1 to 5, its left edge for 7 to 11 and is centred otherwise.
TRect FitRectAspect(const TRect& src, int anchor, double min_aspect, double max_aspect);

}  // namespace orv
