/*
 * Checks how TScanLines turns shape codes and text into pixels. Most tests draw on a cleared
 * surface, compare the returned rectangle with the expected placement and then look at single
 * pixels or at the set of painted ones. Text is also checked for measuring without drawing and for
 * what its glyph cache keeps apart. The last group runs over the shipped shape table, comparing
 * each header with the decoded result and drawing all shapes on one sheet for viewing.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "drawing/ScanLines.h"
#include "drawing/ShapeCodes.h"
#include "tests/drawing/TestPixels.h"

namespace orv {
namespace {

using test::kBlack;
using test::kNone;
using test::kRed;
using test::kWhite;
using test::Px;

// Painted() depends on Clear() leaving each pixel at zero; on a surface filled with a colour it
// would report the background as well.
std::unique_ptr<TScanLines> Blank(int w = 40, int h = 30) {
  auto s = TScanLines::CreateSize(w, h);
  s->Clear();
  return s;
}

std::set<std::pair<int, int>> Painted(const TScanLines& s) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (Px(s, x, y).Value() != 0) out.insert({x, y});
  return out;
}

// A space leaves one pixel, C inks one, B leaves the rest of the row and e inks the rest. So " CB"
// inks the middle of row 0, "e" all of row 1 and " CB" the middle of row 2. Anchor 4 puts the
// top-left corner at the point, and right and bottom are exclusive.
TEST(ShapeCode, PlusOfThreeByThree) {
  auto s = Blank();
  TRect r = s->DrawShapeCode("Plus=3x3: CBe CB", {10, 20}, kRed, 4);
  EXPECT_EQ(r, (TRect{10, 20, 13, 23}));
  std::set<std::pair<int, int>> expected = {{11, 20}, {10, 21}, {11, 21}, {12, 21}, {11, 22}};
  EXPECT_EQ(Painted(*s), expected);
}

TEST(ShapeCode, OriginInTheHeaderAndAnchors) {
  // An 8 x 6 shape whose only ink is its pixel (2, 1).
  const char* dot = "Dot=8x6@2x1:B  C";
  auto s = Blank();
  // Anchor -1 puts the header's origin on the point: left = 20 - 2 = 18, top = 15 - 1 = 14. The
  // ink sits at the origin, so it lands on the point itself.
  TRect r = s->DrawShapeCode(dot, {20, 15}, kRed, -1);
  EXPECT_EQ(r, (TRect{18, 14, 26, 20}));
  EXPECT_EQ(Painted(*s), (std::set<std::pair<int, int>>{{20, 15}}));
  auto c = Blank();
  r = c->DrawShapeCode(dot, {20, 15}, kRed, 0);  // the centre (4, 3) lands on the point
  EXPECT_EQ(r, (TRect{16, 12, 24, 18}));
  EXPECT_EQ(Painted(*c), (std::set<std::pair<int, int>>{{18, 13}}));
  auto d = Blank();  // the other header form, with "," and "."
  d->DrawShapeCode("Dot=8x6,2.1:B  C", {20, 15}, kRed, -1);
  EXPECT_EQ(Painted(*d), (std::set<std::pair<int, int>>{{20, 15}}));
}

TEST(ShapeCode, EdgeCasesOfTheFormat) {
  auto s = Blank();
  // A width of zero gives an empty rectangle, whatever pixel codes follow.
  EXPECT_EQ(s->DrawShapeCode("=0x5:eeee", {5, 5}, kRed, 4), TRect{});
  EXPECT_EQ(s->DrawShapeCode("", {5, 5}, kRed, 4), TRect{});
  EXPECT_TRUE(Painted(*s).empty());

  // "f" right after a row ended skips a pixel of the next row.
  s->DrawShapeCode("F=3x2:efC", {0, 0}, kRed, 4);
  EXPECT_EQ(Painted(*s), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {1, 1}}));

  auto o = Blank();
  // Opacity 0 paints nothing but still reports the rectangle the shape would cover.
  EXPECT_EQ(o->DrawShapeCode("Plus=3x3: CBe CB", {10, 20}, kRed, 4, 0), (TRect{10, 20, 13, 23}));
  EXPECT_TRUE(Painted(*o).empty());

  // Anchor 13 leaves a shape's top-left corner at the point.
  EXPECT_EQ(o->DrawShapeCode("Plus=3x3: CBe CB", {10, 20}, kRed, 13, 0), (TRect{10, 20, 13, 23}));
}

TEST(ShapeCode, MalformedHeadersPaintNothingAndDoNotThrow) {
  for (const char* text : {"X=1a2x3:eee", "X=x3:eee", "X=3x:eee", "X=3x3@:e", "X=3x3@1x:e",
                           "X=3x3@1y2:e", "X=3x3@1x2;e", "X=3x3q:e"}) {
    auto s = Blank();
    // Starts out non-empty so that the check proves the call returned an empty rectangle.
    TRect r{1, 1, 1, 1};
    EXPECT_NO_THROW(r = s->DrawShapeCode(text, {5, 5}, kRed, 4)) << text;
    EXPECT_EQ(r, TRect{}) << text;
    EXPECT_TRUE(Painted(*s).empty()) << text;
  }
}

TEST(ShapeCode, OpacityCodesTextureAndInvert) {
  auto s = Blank();
  s->Fill(kBlack);
  // One pixel of code 191 (weight 128), then a foreground pixel, in half opacity.
  s->DrawShapeCode(
      "S=2x1:\xbf"
      "C",
      {0, 0}, kWhite, 4, 255);
  // On black, white at weight 128 gives 255 * 128 / 255 = 128.
  EXPECT_EQ(Px(*s, 0, 0).r, MulDiv(255, 128, 255));
  EXPECT_EQ(Px(*s, 1, 0), kWhite);
  // The literal is split after \xbf because C is a hex digit and would otherwise be read as part
  // of the escape.
  s->DrawShapeCode(
      "S=2x1:\xbf"
      "C",
      {0, 1}, kWhite, 4, 128);
  // Weight and opacity multiply: 128 * 128 / 255 is 64, so the pixel ends at 64.
  EXPECT_EQ(Px(*s, 0, 1).r, MulDiv(255, MulDiv(128, 128, 255), 255));
  EXPECT_EQ(Px(*s, 1, 1).r, MulDiv(255, 128, 255));

  // Red tells the column and green the row, so each painted pixel shows which texture pixel it
  // came from.
  auto texture = TScanLines::CreateSize(4, 2);
  for (int x = 0; x < 4; ++x) {
    texture->GetScanLine(0)[x] = TScanColor::Rgba(x * 50, 1, 1);
    texture->GetScanLine(1)[x] = TScanColor::Rgba(x * 50, 2, 2);
  }
  auto t = Blank();
  // The offset {1,1} is added before the texture is read: surface pixel (1, 1) takes column 2 and
  // row 2, which wraps to row 0 in a texture two rows high.
  t->PaintShapeCode(0, "T=3x3:eee", kNone, texture.get(), {1, 1}, {0, 0}, 4, 255);
  EXPECT_EQ(Px(*t, 0, 0), TScanColor::Rgba(50, 2, 2));   // texture row 1, column 1
  EXPECT_EQ(Px(*t, 1, 1), TScanColor::Rgba(100, 1, 1));  // rows wrap
  EXPECT_EQ(Px(*t, 2, 2), TScanColor::Rgba(150, 2, 2));

  auto i = Blank();
  i->GetScanLine(3)[3] = TScanColor::Rgba(10, 20, 30, 40);
  i->PaintShapeCode(-1, "I=1x1:C", kNone, nullptr, {}, {3, 3}, 4, 255);
  // Each colour channel becomes 255 minus itself, as 10 becomes 245, while the alpha of 40 is
  // kept.
  EXPECT_EQ(Px(*i, 3, 3), TScanColor::Rgba(245, 235, 225, 40));
}

TEST(Glyphs, TextDrawsWithCoverageAndIsPlacedByAnchor) {
  auto s = Blank(200, 60);
  // The last two flags are UseCache and MeasureOnly.
  TRect measured = s->DrawText({100, 30}, 0, "Hello", kRed, false, true, true);
  EXPECT_TRUE(Painted(*s).empty());  // MeasureOnly leaves the surface alone
  EXPECT_GT(measured.Width(), 10);
  EXPECT_GT(measured.Height(), 5);
  EXPECT_EQ(measured.left, 100 - measured.Width() / 2);
  EXPECT_EQ(measured.top, 30 - measured.Height() / 2);
  // For text, anchor 13 centres just as 0 does, unlike for shapes, where it keeps the top-left
  // corner at the point.
  EXPECT_EQ(s->DrawText({100, 30}, 13, "Hello", kRed, false, true, true), measured);

  TRect drawn = s->DrawText({100, 30}, 0, "Hello", kRed);
  EXPECT_EQ(drawn, measured);
  auto ink = Painted(*s);
  ASSERT_FALSE(ink.empty());
  for (auto [x, y] : ink) {
    EXPECT_GE(x, drawn.left);
    EXPECT_LT(x, drawn.right);
    // Partly covered edge pixels must be red as well, with no green mixed in.
    EXPECT_EQ(Px(*s, x, y).g, 0);
  }
  bool full = false;
  for (auto [x, y] : ink) full = full || Px(*s, x, y) == kRed;
  EXPECT_TRUE(full);

  // Anchor 3 puts the left edge at the point and centres the text vertically.
  TRect right = s->DrawText({100, 30}, 3, "Hello", kRed, false, true, true);
  EXPECT_EQ(right.left, 100);
  EXPECT_EQ(right.top, 30 - measured.Height() / 2);
}

TEST(Glyphs, CacheKeepsLetterCaseAndFontSizeApart) {
  auto a = Blank(100, 40), b = Blank(100, 40);
  // Caches "AB" first. If the key ignored case, the next call would draw the wrong glyph and
  // differ from b, which never saw "AB".
  a->DrawText({2, 2}, 4, "AB", kWhite, false, true, true);
  a->DrawText({2, 2}, 4, "Ab", kWhite);
  b->DrawText({2, 2}, 4, "Ab", kWhite);
  EXPECT_EQ(*a->Bitmap(), *b->Bitmap());
  EXPECT_EQ(a->TextCacheSize(), 2u);

  TRect small = a->DrawText({2, 2}, 4, "Ab", kWhite, false, true, true);
  // The same text is measured again, so a key without the font size would return the small
  // rectangle.
  a->SetFontSize(30);
  TRect large = a->DrawText({2, 2}, 4, "Ab", kWhite, false, true, true);
  EXPECT_GT(large.Height(), small.Height());
  a->ClearTextCache();
  EXPECT_EQ(a->TextCacheSize(), 0u);
  a->DrawText({2, 2}, 4, "x", kWhite, false, false, true);
  EXPECT_EQ(a->TextCacheSize(), 0u);  // without UseCache the glyph is not kept
}

TEST(Glyphs, GlyphSurfaceIsWhiteOnBlack) {
  // Qt substitutes another font where Arial is absent, so the exact ink cannot be relied on.
  QFont font("Arial");
  font.setPixelSize(20);
  auto g = TScanLines::CreateText("W", font);
  EXPECT_EQ(g->Text, "W");
  EXPECT_EQ(g->InkRect, (TRect{0, 0, g->Width(), g->Height()}));
  int white = 0;
  for (int y = 0; y < g->Height(); ++y)
    for (int x = 0; x < g->Width(); ++x) {
      TScanColor c = Px(*g, x, y);
      EXPECT_EQ(c.r, c.g);
      white += c.r == 255;
    }
  EXPECT_GT(white, 5);
  EXPECT_EQ(Px(*g, 0, 0), kBlack);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The origin a shape text names after "@", or its centre.
TPoint OriginOf(std::string_view code, int w, int h) {
  // Only the part before the colon is searched, so an "@" among the pixel codes is not taken for
  // an origin.
  std::string_view header = code.substr(0, code.find(':'));
  size_t at = header.find('@');
  if (at == std::string_view::npos) return {w / 2, h / 2};
  std::string origin(header.substr(at + 1));
  size_t x = origin.find('x');
  // Reads the "@2x1" form alone; a header with the "," and "." form has no "@" and gets the
  // centre. stoi throws if a number is missing.
  return {std::stoi(origin.substr(0, x)), std::stoi(origin.substr(x + 1))};
}

// Decodes every shape and paints the whole set with its labels on one sheet.
TEST(ShippedShapes, EachDecodesToItsHeaderSizeWithInkInside) {
  const auto& shapes = ShippedShapeCodes();
  // Adding or removing a shape means changing this count.
  EXPECT_EQ(shapes.size(), 144u);
  const int columns = 8, cellW = 140, cellH = 76;
  // Rounds up so that a part-filled last row gets its space: (144 + 7) / 8 = 18.
  const int rows = int(shapes.size() + columns - 1) / columns;
  auto sheet = TScanLines::CreateSize(columns * cellW, rows * cellH);
  sheet->ClearWhite();
  sheet->SetFontSize(7);
  int index = 0;
  for (const NamedShapeCode& shape : shapes) {
    SCOPED_TRACE(std::string(shape.label));
    // Drawn from (5, 5), a shape of up to 75 pixels each way fits.
    auto s = TScanLines::CreateSize(80, 80);
    s->ClearWhite();
    TRect r = s->DrawShapeCode(shape.code, {5, 5}, test::kBlack, 4);
    int w = r.Width(), h = r.Height();
    std::string header =
        std::string(shape.label) + "=" + std::to_string(w) + "x" + std::to_string(h);
    EXPECT_EQ(shape.code.substr(0, header.size()), header);
    TPoint origin = OriginOf(shape.code, w, h);
    EXPECT_TRUE(origin.x >= 0 && origin.x < w && origin.y >= 0 && origin.y < h);
    int ink = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        // The surface starts white, so red below 255 means ink.
        if (test::Px(*s, x, y).r == 255) continue;
        ++ink;
        EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom) << x << "," << y;
      }
    EXPECT_GE(ink, 3);
    // Cells fill row by row: index 10 is column 2 of row 1, at left 280 and top 76.
    int left = (index % columns) * cellW, top = (index / columns) * cellH;
    sheet->DrawShapeCode(shape.code, {left + cellW / 2, top + 28}, test::kBlack, 0);
    sheet->DrawText({left + cellW / 2, top + cellH - 4}, 12, std::string(shape.label), test::kBlue);
    ++index;
  }
  test::SaveForViewing(*sheet, "shape_codes");
}

// Two shapes drawn alike are a copy-paste slip, whatever their labels.
TEST(ShippedShapes, NoTwoShapesAreDrawnAlike) {
  const auto& shapes = ShippedShapeCodes();
  std::map<std::string_view, std::string_view> seen;
  for (const NamedShapeCode& shape : shapes) {
    // Size and pixel codes are compared without the label. A code lacking "=" would make substr
    // throw.
    std::string_view body = shape.code.substr(shape.code.find('='));
    // emplace keeps the entry already there, so it->second names the earlier shape.
    auto [it, fresh] = seen.emplace(body, shape.label);
    EXPECT_TRUE(fresh) << shape.label << " is drawn like " << it->second;
  }
}

TEST(ShippedShapes, NeckMaskIsCentredOnItsOrigin) {
  auto s = TScanLines::CreateSize(31, 31);
  s->ClearWhite();
  // A 31-pixel shape filling the surface exactly means its origin is (15, 15); both dots checked
  // below lie 13 pixels from it.
  EXPECT_EQ(s->DrawShapeCode(kShapeNeckMask, {15, 15}, test::kRed, -1), (TRect{0, 0, 31, 31}));
  EXPECT_EQ(test::Px(*s, 15, 2), test::kRed);   // the twelve o'clock dot
  EXPECT_EQ(test::Px(*s, 28, 15), test::kRed);  // three o'clock
  EXPECT_EQ(test::Px(*s, 15, 15), test::kWhite);
}

}  // namespace
}  // namespace orv
