/*
 * Checks the drawing operations of the scan line surface by reading pixels back. Most cases start
 * from a blank surface, draw once and compare either the set of changed pixels or single pixels on
 * both sides of an edge. The polygon fill is also compared with a slow per-pixel rule on random
 * shapes, and a clipping test draws far beyond the surface.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "drawing/ScanLines.h"
#include "tests/drawing/TestPixels.h"

namespace orv {
namespace {

using test::kBlack;
using test::kBlue;
using test::kNone;
using test::kRed;
using test::kWhite;
using test::Px;

// The pixels of a surface that differ from Background, as a set of (x, y).
std::set<std::pair<int, int>> Changed(const TScanLines& s, TScanColor background) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (!(Px(s, x, y) == background)) out.insert({x, y});
  return out;
}

// Right and bottom are exclusive, as in the rectangles the drawing calls take, so Box(3, 4, 4, 9)
// is one column of five rows.
std::set<std::pair<int, int>> Box(int l, int t, int r, int b) {
  std::set<std::pair<int, int>> out;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) out.insert({x, y});
  return out;
}

// Tests compare untouched pixels with kNone, so the surface has to be cleared before it is handed
// out.
std::unique_ptr<TScanLines> Blank(int w = 40, int h = 30) {
  auto s = TScanLines::CreateSize(w, h);
  s->Clear();
  return s;
}

// The cases share one test, so the name is put into the trace to tell which of them failed.
struct RasterCase {
  const char* name;
  std::function<void()> run;
};

TEST(Rasteriser, CasesOfTheDrawingOperations) {
  const std::vector<RasterCase> cases = {
      {"FillRectXY normalises its corners",
       [] {
         auto a = Blank(), b = Blank();
         a->FillRectXY(10, 10, 5, 5, kRed);
         b->FillRectXY(5, 5, 10, 10, kRed);
         EXPECT_EQ(Changed(*a, kNone), Box(5, 5, 10, 10));
         EXPECT_EQ(Changed(*b, kNone), Box(5, 5, 10, 10));
       }},
      {"Line from a point draws nothing, a vertical line its rows",
       [] {
         auto s = Blank();
         // A line leaves out its end point: from row 4 to 9 it draws rows 4 to 8, and from a point
         // to itself nothing.
         EXPECT_EQ(s->Line(3, 4, 3, 4, kRed), (TRect{3, 4, 3, 4}));
         EXPECT_TRUE(Changed(*s, kNone).empty());
         s->Line(3, 4, 3, 9, kRed);
         EXPECT_EQ(Changed(*s, kNone), Box(3, 4, 4, 9));
       }},
      {"opacity 128 over 0: the fill sets opacity 255, the polygon leaves it",
       [] {
         // Over an empty pixel the channels shrink with the opacity, 200 * 128 / 255 giving 100.
         // Both fills agree on that and differ only in the opacity they leave behind, 255 against
         // 0.
         const TScanColor half = TScanColor::Rgba(200, 100, 51, 128);
         auto s = Blank();
         s->FillRectXY(0, 0, 2, 2, half);
         EXPECT_EQ(Px(*s, 1, 1), TScanColor::Rgba(MulDiv(200, 128, 255), MulDiv(100, 128, 255),
                                                  MulDiv(51, 128, 255), 255));
         s->Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, kNone, half);
         EXPECT_EQ(Px(*s, 15, 15), TScanColor::Rgba(MulDiv(200, 128, 255), MulDiv(100, 128, 255),
                                                    MulDiv(51, 128, 255), 0));
       }},
      {"a polygon partly above the surface is clamped",
       [] {
         auto s = Blank();
         TRect r = s->Polygon({{5, -10}, {30, 20}, {2, 25}}, kNone, kRed);
         EXPECT_EQ(r.top, 0);
         EXPECT_LE(r.bottom, s->Height());
         // Right and bottom lie one past the largest corner, 30 + 1 and 25 + 1, while the top is
         // clamped from -10 to 0.
         EXPECT_EQ(r, (TRect{2, 0, 31, 26}));
         EXPECT_EQ(s->Polygon({{1, 1}, {5, 5}}, kRed, kRed), TRect{});
       }},
      {"arrow heads 13, 15 and 25",
       [] {
         auto s = Blank(60, 60);
         s->DrawArrowHead({30, 20}, 13, 10, kNone, kRed);  // 1 o'clock, n = 13
         // The head is a right angle at the given point with legs of n pixels. Each pair of checks
         // takes the last pixel of a leg and the one just past it.
         EXPECT_EQ(Px(*s, 30 - 13, 20), kRed);
         EXPECT_EQ(Px(*s, 30 - 14, 20), kNone);
         EXPECT_EQ(Px(*s, 30, 20 + 13), kRed);
         EXPECT_EQ(Px(*s, 30, 20 + 14), kNone);
         auto t = Blank(60, 60);
         t->DrawArrowHead({30, 30}, 15, 10, kNone, kRed);  // 3 o'clock, n = 9
         EXPECT_EQ(Px(*t, 21, 30), kRed);
         EXPECT_EQ(Px(*t, 20, 30), kNone);
         EXPECT_EQ(Px(*t, 21, 39), kRed);
         EXPECT_EQ(Px(*t, 22, 39), kNone);
         auto u = Blank(60, 60);
         u->DrawArrowHead({30, 30}, 25, 10, kRed, kRed);
         // A direction of 25 draws nothing at all.
         EXPECT_TRUE(Changed(*u, kNone).empty());
       }},
      {"DrawCircle with border 0.05 is FillCircle",
       [] {
         auto a = Blank(), b = Blank();
         // A border this thin is left out altogether: the bitmaps must be equal, so no red may
         // appear.
         a->DrawCircle({20, 15}, 0.05, 9.3, kRed, kBlue);
         b->FillCircle({20, 15}, 9.3, kBlue);
         EXPECT_EQ(*a->Bitmap(), *b->Bitmap());
       }},
      {"GrayOut 150 is GrayOut 100",
       [] {
         auto a = Blank(), b = Blank();
         for (auto* s : {a.get(), b.get()}) {
           s->FillRectXY(0, 0, 20, 30, TScanColor::Rgba(200, 40, 90));
           s->FillRectXY(20, 0, 40, 30, TScanColor::Rgba(10, 250, 30));
         }
         // Strength is capped at 100, and at full strength the three channels become equal.
         a->GrayOut({0, 0, 40, 30}, 150, 20, 230);
         b->GrayOut({0, 0, 40, 30}, 100, 20, 230);
         EXPECT_EQ(*a->Bitmap(), *b->Bitmap());
         TScanColor p = Px(*a, 5, 5);
         EXPECT_EQ(p.r, p.g);
         EXPECT_EQ(p.g, p.b);
       }},
      {"Tile of a 3x3 source with mirror",
       [] {
         auto src = TScanLines::CreateSize(3, 3);
         // Each source pixel carries its own position, x * 10 in red and y * 10 in green, so a
         // wrong tile pixel tells where it was taken from.
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 3; ++x) src->GetScanLine(y)[x] = TScanColor::Rgba(x * 10, y * 10, 1);
         auto s = Blank(9, 3);
         s->Tile({0, 0, 9, 3}, *src, true);
         // Every second tile runs backwards, so neighbouring tiles meet in equal columns: 0 1 2,
         // then 2 1 0, then 0 1 2.
         const int expectColumn[9] = {0, 1, 2, 2, 1, 0, 0, 1, 2};
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 9; ++x)
             EXPECT_EQ(Px(*s, x, y), TScanColor::Rgba(expectColumn[x] * 10, y * 10, 1))
                 << x << "," << y;
       }},
      {"LineAA with equal end points draws nothing",
       [] {
         auto s = Blank();
         s->LineAA(7.5, 3.25, 7.5, 3.25, kRed);
         EXPECT_TRUE(Changed(*s, kNone).empty());
       }},
      {"a 400-pixel-tall capsule is drawn to its end",
       [] {
         auto s = Blank(40, 460);
         s->DrawCapsule(20, 20, 8, 20, 420, 8, kBlack, kRed, 1, 0);
         for (int y : {20, 100, 300, 350, 420}) EXPECT_EQ(Px(*s, 20, y).r, 255) << y;
         // The lower cap has a radius of 8 around row 420, so row 440 must stay empty.
         EXPECT_EQ(Px(*s, 20, 440).a, 0);
       }},
  };
  for (const RasterCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// The per-pixel even-odd rule the column fill must match.
bool InsideByRule(const std::vector<TPoint>& pts, int x, int y) {
  bool inside = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    TPoint a = pts[i == 0 ? pts.size() - 1 : i - 1], b = pts[i];
    // The column range excludes its left end and includes its right, so a corner shared by two
    // edges running on in x counts once. A vertical edge has an empty range and is skipped, which
    // also keeps p1.x below p2.x in the test further down.
    if (!(x > std::min(a.x, b.x) && x <= std::max(a.x, b.x))) continue;
    TPoint p1 = a.x < b.x ? a : b, p2 = a.x < b.x ? b : a;
    // True when the pixel lies above the edge; a pixel exactly on it does not count. For a square
    // from (10, 10) to (20, 20) this makes columns 11 to 20 and rows 10 to 19 inside. The products
    // are taken in 64 bits so that large coordinates cannot overflow.
    if (int64_t(p2.x - p1.x) * (y - p1.y) < int64_t(p2.y - p1.y) * (x - p1.x)) inside = !inside;
  }
  return inside;
}

TEST(Rasteriser, PolygonFillSetsExactlyThePixelsOfThePerPixelRule) {
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distributions may give other numbers with another one.
  std::mt19937 random(7);
  // The range reaches past all four sides of the 60 by 50 surface, so clipping is tested along
  // with the fill.
  std::uniform_int_distribution<int> coord(-15, 75);
  std::uniform_int_distribution<int> count(3, 9);
  for (int round = 0; round < 200; ++round) {
    std::vector<TPoint> pts(size_t(count(random)));
    for (TPoint& p : pts) p = {coord(random), coord(random)};
    auto s = Blank(60, 50);
    TRect r = s->Polygon(pts, kNone, kRed);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 60; ++x) {
        bool inRect = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        // The returned rectangle is tested too: a red pixel outside it fails. ASSERT stops at the
        // first wrong pixel instead of reporting thousands.
        ASSERT_EQ(Px(*s, x, y) == kRed, inRect && InsideByRule(pts, x, y))
            << "round " << round << " at " << x << "," << y;
      }
    }
  }
}

TEST(Rasteriser, OperationsClipFarOutsideTheSurface) {
  auto s = Blank(20, 20);
  // Most calls here only have to return without touching memory outside the 20 by 20 surface. Tile
  // comes last and covers it completely, so the final pixel check depends on Tile alone.
  s->FillRectXY(-100000, -5, 100000, 3, kRed);
  s->LineAA(-1e7, 5, 1e7, 6, kBlue);
  s->LineAA(5, -1e7, 6, 1e7, kBlue);
  s->DrawCapsule(10, -500, 4, 10, 600, 4, kBlack, kRed);
  s->DrawCircle({-30, 50}, 2, 100, kBlack, kRed);
  s->DrawRoundRect({-50, -50, 90, 90}, 10, 2, 4, kBlack, kRed);
  s->Polygon({{-1000, -1000}, {1000, 0}, {0, 1000}}, kBlue, kRed);
  s->DrawTriangle({-10, -10, 40, 40}, 3, kBlack, kRed);
  s->DrawCross({0, 0}, 2, 30, kBlack, kRed);
  s->DrawPlusMinus(true, {19, 19}, 2, 30, kBlack, kRed);
  s->GrayOut({-10, -10, 100, 100}, 50, 0, 255);
  auto src = TScanLines::CreateSize(4, 4);
  src->InkRect = {-5, -5, 50, 50};  // reaches past the source: cut to its size
  src->Fill(kBlue);
  s->Tile({-3, -3, 30, 30}, *src, true);
  EXPECT_EQ(Px(*s, 19, 19), kBlue);
}

TEST(Rasteriser, LineDrawsHorizontalExclusiveAndDiagonalAntiAliased) {
  auto s = Blank(20, 20);
  // The result repeats the end points, so its top and bottom are equal although row 3 is drawn.
  // Column 8 is left out.
  EXPECT_EQ(s->Line(2, 3, 8, 3, kWhite), (TRect{2, 3, 8, 3}));
  EXPECT_EQ(Changed(*s, kNone), Box(2, 3, 8, 4));
  auto d = Blank(20, 20);
  d->Line(0, 0, 10, 10, kWhite);
  EXPECT_EQ(Px(*d, 5, 5), kWhite);
  EXPECT_EQ(Px(*d, 5, 6).r, 0);  // no coverage there
}

TEST(Rasteriser, DrawBoxShrinksTheInteriorEvenWithoutBorder) {
  auto s = Blank(20, 20);
  // The border width of 2 is taken off each side even when no border is drawn, leaving 4 to 10.
  // The second call then adds the border alone and must keep the red interior.
  s->DrawBox({2, 2, 12, 12}, 2, kNone, kRed);
  EXPECT_EQ(Changed(*s, kNone), Box(4, 4, 10, 10));
  s->DrawBox({2, 2, 12, 12}, 2, kBlue, kNone);
  EXPECT_EQ(Px(*s, 2, 2), kBlue);
  EXPECT_EQ(Px(*s, 11, 7), kBlue);
  EXPECT_EQ(Px(*s, 9, 9), kRed);
}

}  // namespace
}  // namespace orv
