/*
 * Plain integer geometry on rectangles given by their edges. The helpers hold no state, and
 * FitRectAspect returns a trimmed copy, leaving its source alone.
 */
#include "foundation/Rect.h"

#include <cmath>
#include <cstdlib>

namespace orv {

// The halving truncates toward zero: edges 0 and 5 give 2.
int RectCenterX(const TRect& rect) {
  return (rect.left + rect.right) / 2;
}

int RectCenterY(const TRect& rect) {
  return (rect.top + rect.bottom) / 2;
}

// The absolute value allows for swapped edges, where Width() is negative.
int RectAbsWidth(const TRect& rect) {
  return std::abs(rect.right - rect.left);
}

int RectAbsHeight(const TRect& rect) {
  return std::abs(rect.bottom - rect.top);
}

int RectArea(const TRect& rect) {
  return std::abs(rect.Width() * rect.Height());
}

TPoint MakePoint(int x, int y) {
  return {x, y};
}

TRect FitRectAspect(const TRect& src, int anchor, double min_aspect, double max_aspect) {
  TRect dst = src;
  // A flat rectangle has no aspect to divide by, so it comes back unchanged.
  if (src.Height() == 0) return dst;
  const double aspect = static_cast<double>(src.Width()) / src.Height();
  if (aspect < min_aspect) {
    // Width stays and height shrinks: 100 x 400 has aspect 0.25, so a minimum of 0.5 gives 400 *
    // 0.25 / 0.5 = 200.
    const int height = static_cast<int>(std::nearbyint(src.Height() * aspect / min_aspect));
    if (anchor == 1 || anchor == 2 || (anchor >= 10 && anchor <= 12)) {
      dst.bottom = dst.top + height;
    } else if (anchor == 0 || anchor == 3 || anchor == 9) {
      dst.top = (dst.top + dst.bottom - height) / 2;
      dst.bottom = dst.top + height;
    } else {
      dst.top = dst.bottom - height;
    }
  } else if (aspect > max_aspect) {
    const int width = static_cast<int>(std::nearbyint(src.Width() * max_aspect / aspect));
    if (anchor >= 1 && anchor <= 5) {
      dst.left = dst.right - width;
    } else if (anchor >= 7 && anchor <= 11) {
      dst.right = dst.left + width;
    } else {
      dst.left = (dst.left + dst.right - width) / 2;
      dst.right = dst.left + width;
    }
  }
  return dst;
}

}  // namespace orv
