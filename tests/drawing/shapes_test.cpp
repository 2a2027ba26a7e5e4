#include <gtest/gtest.h>

#include "drawing/ScanLines.h"
#include "tests/drawing/TestPixels.h"

namespace orv {
namespace {

using test::kBlack;
using test::kBlue;
using test::kRed;
using test::kWhite;
using test::Px;

bool IsWhite(TScanColor c) {
  return c.r == 255 && c.g == 255 && c.b == 255;
}
// Strictly between the two colours on every channel that differs: an edge pixel.
bool IsBlendOf(TScanColor c, TScanColor a, TScanColor b) {
  for (int ch = 0; ch < 3; ++ch) {
    int lo = std::min(a[ch], b[ch]), hi = std::max(a[ch], b[ch]);
    if (c[ch] < lo || c[ch] > hi) return false;
  }
  return !(c == a) && !(c == b);
}

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override {
    s = TScanLines::CreateSize(320, 200);
    s->ClearWhite();
  }
  std::unique_ptr<TScanLines> s;
};

TEST_F(Shapes, CapsuleHasAFilledBodyAndSoftEdges) {
  s->DrawCapsule(60, 40, 12, 100, 150, 12, kBlack, kRed, 1, 0);
  test::SaveForViewing(*s, "shape_capsule");
  EXPECT_EQ(Px(*s, 80, 95).r, 255);
  EXPECT_EQ(Px(*s, 80, 95).g, 0);  // the middle of the stroke is the fill
  EXPECT_TRUE(IsWhite(Px(*s, 20, 95)));
  EXPECT_TRUE(IsWhite(Px(*s, 60, 20)));
  int soft = 0;  // the edge of a row is a blend with the background
  for (int x = 40; x < 80; ++x) soft += IsBlendOf(Px(*s, x, 40), kWhite, kBlack) ? 1 : 0;
  EXPECT_GE(soft, 1);
}

TEST_F(Shapes, RoundRectangleWithShadowAndBorder) {
  s->DrawRoundRect({40, 40, 200, 140}, 16, 3, 8, kBlack, kBlue);
  test::SaveForViewing(*s, "shape_round_rect");
  EXPECT_EQ(Px(*s, 120, 90), kBlue);
  EXPECT_EQ(Px(*s, 120, 41).b, 0);     // top border is black
  TScanColor corner = Px(*s, 41, 41);  // the rounded corner is left open, in the shadow
  EXPECT_GT(corner.r, 150);
  EXPECT_EQ(corner.r, corner.b);
  TScanColor shadow = Px(*s, 120, 144);  // shadow below the box darkens the white
  EXPECT_LT(shadow.r, 255);
  EXPECT_GT(shadow.r, 150);
  EXPECT_TRUE(IsWhite(Px(*s, 120, 170)));
}

TEST_F(Shapes, RingWithAntiAliasedEdge) {
  s->DrawCircle({160, 100}, 4, 60, kBlack, kRed);
  test::SaveForViewing(*s, "shape_circle");
  EXPECT_EQ(Px(*s, 160, 100), kRed);
  EXPECT_EQ(Px(*s, 160, 42).r, 0);  // in the ring
  EXPECT_TRUE(IsWhite(Px(*s, 160, 38)));
  int soft = 0;
  for (int y = 40; y < 56; ++y) soft += IsBlendOf(Px(*s, 160 + 30, y), kWhite, kBlack) ? 1 : 0;
  EXPECT_GE(soft, 1);
}

TEST_F(Shapes, PolygonArrowCrossAndPlus) {
  s->Polygon({{20, 20}, {120, 30}, {70, 110}}, kBlack, kBlue);
  s->DrawArrowHead({200, 20}, 6, 20, kBlack, kRed);
  s->DrawCross({160, 150}, 1, 20, kBlack, kRed);
  s->DrawPlusMinus(true, {260, 150}, 2, 25, kBlack, kBlue);
  s->DrawPlusMinus(false, {260, 60}, 2, 25, kBlack, kBlue);
  s->DrawTriangle({20, 130, 80, 190}, 3, kBlack, kRed);
  test::SaveForViewing(*s, "shape_polygon_arrow_cross_plus");
  EXPECT_EQ(Px(*s, 70, 50), kBlue);
  EXPECT_TRUE(IsWhite(Px(*s, 110, 90)));
  EXPECT_EQ(Px(*s, 200, 10), kRed);  // the 6 o'clock head opens upwards
  EXPECT_TRUE(IsWhite(Px(*s, 200, 25)));
  EXPECT_EQ(Px(*s, 160, 150), kRed);
  EXPECT_TRUE(IsWhite(Px(*s, 160, 135)));  // between the arms of the X
  EXPECT_EQ(Px(*s, 260, 150), kBlue);
  EXPECT_EQ(Px(*s, 260, 130), kBlue);  // the plus's upper arm
  EXPECT_TRUE(IsWhite(Px(*s, 245, 135)));
  EXPECT_EQ(Px(*s, 260, 40).b, 255);
  EXPECT_TRUE(IsWhite(Px(*s, 260, 45)));  // the minus has no vertical arm
  EXPECT_EQ(Px(*s, 25, 160), kRed);
}

TEST_F(Shapes, TranslucentShapesBlendWithTheBackground) {
  const TScanColor half = TScanColor::Rgba(0, 0, 255, 128);
  s->DrawCapsule(40, 40, 10, 40, 120, 10, half, half, 1, 0);
  s->DrawRoundRect({100, 40, 180, 120}, 10, 2, 0, half, half);
  s->DrawCircle({240, 80}, 3, 30, half, half);
  s->FillCircle({240, 160}, 20, half);
  test::SaveForViewing(*s, "shape_translucent");
  for (TPoint p : {TPoint{40, 80}, TPoint{140, 80}, TPoint{240, 80}, TPoint{240, 160}}) {
    TScanColor c = Px(*s, p.x, p.y);
    EXPECT_NEAR(c.r, 127, 2) << p.x;
    EXPECT_EQ(c.b, 255) << p.x;
  }
}

}  // namespace
}  // namespace orv
