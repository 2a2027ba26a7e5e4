#include "foundation/Rect.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Rect, Measures) {
  const TRect r{10, 20, 4, 60};  // right of left: widths count as absolute
  EXPECT_EQ(RectCenterX(r), 7);
  EXPECT_EQ(RectCenterY(r), 40);
  EXPECT_EQ(RectAbsWidth(r), 6);
  EXPECT_EQ(RectAbsHeight(r), 40);
  EXPECT_EQ(RectArea(r), 240);
  EXPECT_EQ(MakePoint(3, -4), (TPoint{3, -4}));
}

TEST(Rect, FitRectAspect) {
  struct Case {
    TRect src;
    int anchor;
    double min_aspect, max_aspect;
    TRect expected;
  };
  const TRect square{0, 0, 100, 100};
  const Case cases[] = {
      // Too tall for 2..4: the height shrinks to 50.
      {square, 0, 2, 4, {0, 25, 100, 75}},
      {square, 12, 2, 4, {0, 0, 100, 50}},
      {square, 6, 2, 4, {0, 50, 100, 100}},
      {square, -1, 2, 4, {0, 50, 100, 100}},
      // Too wide for 0.1..0.5: the width shrinks to 50.
      {square, 9, 0.1, 0.5, {0, 0, 50, 100}},
      {square, 3, 0.1, 0.5, {50, 0, 100, 100}},
      {square, 0, 0.1, 0.5, {25, 0, 75, 100}},
      {square, 6, 0.1, 0.5, {25, 0, 75, 100}},
      // Within the limits nothing changes.
      {{5, 5, 25, 15}, 0, 1, 3, {5, 5, 25, 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitRectAspect(c.src, c.anchor, c.min_aspect, c.max_aspect), c.expected)
        << "anchor " << c.anchor << " min " << c.min_aspect;
  }
}

}  // namespace
}  // namespace orv
