/*
 * Checks colour arithmetic, colour byte orders, the drawing helpers and the shade tables against
 * values worked out by hand. The drawing tests paint on small white images or an image list made
 * on the spot, then read single pixels or returned rectangles back. No fixture is shared, so the
 * tests may run in any order. Palette and text calls need a running QGuiApplication.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "drawing/Colors.h"
#include "drawing/ImageLists.h"
#include "drawing/PictureHelpers.h"
#include "tests/drawing/TestPixels.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

TEST(Colors, BlendColorsEndsAndRatio) {
  const TColor a = RGBToColor(200, 100, 0), b = RGBToColor(0, 50, 255);
  // The ratio is the share of the first colour: 1 gives a and 0 gives b. A ratio below 0 acts as
  // 0.
  EXPECT_EQ(BlendColors(a, b, 0), b);
  EXPECT_EQ(BlendColors(a, b, -1), b);
  EXPECT_EQ(BlendColors(a, b, 1), a);
  EXPECT_EQ(BlendColors(a, b, 0.6), RGBToColor(120, 80, 102));  // 102 = round(0.4 * 255)
  EXPECT_EQ(BlendColors(clBlack, clWhite, 0.5), RGBToColor(128, 128, 128));  // 127.5 to even
  // Half of 1 is 0.5 and goes down to the even 0, while 127.5 above goes up to the even 128.
  // Rounding halves up would fail here.
  EXPECT_EQ(BlendColors(RGBToColor(1, 0, 0), RGBToColor(0, 0, 0), 0.5), RGBToColor(0, 0, 0));
}

TEST(Colors, DarkenAndLighten) {
  // The amount is a percentage taken off: 60 % remains, so 101 gives 60.6, rounded to 61.
  EXPECT_EQ(DarkenColor(RGBToColor(200, 101, 10), 40), RGBToColor(120, 61, 6));
  EXPECT_EQ(DarkenColor(RGBToColor(200, 100, 10), 150), clBlack);
  // Lightening covers 30 % of the distance to 255: 55 + 0.3 * 200 = 115, and 0 gives 76.5, rounded
  // to 77.
  EXPECT_EQ(LightenColor(RGBToColor(55, 255, 0), 30), RGBToColor(115, 255, 77));
  EXPECT_EQ(LightenColor(RGBToColor(55, 255, 0), -5), RGBToColor(55, 255, 0));
}

TEST(Colors, HtmlAndSurfaceByteOrder) {
  const TColor c = RGBToColor(0x12, 0xAB, 0xEF);  // $00EFAB12
  EXPECT_EQ(c, 0x00EFAB12u);
  EXPECT_EQ(ColorToHtml(c, true), "#12ABEF");
  EXPECT_EQ(ColorToHtml(c, false), "12ABEF");
  TScanColor s;
  ColorToColor32(0x7FEFAB12, s);  // the top byte is dropped
  // The pointer looks into s itself, so the later conversions into s show through the same bytes.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0xAB);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0xFF);
  // The raw form swaps nothing and keeps the top byte: on a little-endian machine the low byte
  // 0x12 comes first and 0x80 lands last.
  ColorToColor32Raw(0x80EFAB12, s);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[3], 0x80);
  ColorToPaintColor(0x01020304, s);
  EXPECT_EQ(s.Value(), 0x01020304u);
  ColorsNoOp();
}

TEST(Colors, SystemColoursResolveThroughThePalette) {
  QColor window = QGuiApplication::palette().color(QPalette::Window);
  EXPECT_EQ(ColorToRGB(clWindow), RGBToColor(window.red(), window.green(), window.blue()));
  EXPECT_EQ(ColorToColor32(clWindow),
            TScanColor::Rgba(window.red(), window.green(), window.blue()));
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
}

QImage Canvas(int w = 60, int h = 40) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

TEST(PictureHelpers, ArrowMarkAnchors) {
  QImage up = Canvas(), twelve = Canvas(), one = Canvas();
  for (auto [image, anchor] : {std::pair{&up, 0}, std::pair{&twelve, 12}, std::pair{&one, 1}}) {
    QPainter p(image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    DrawArrowMark(p, {10, 10, 30, 30}, anchor, 5);
  }
  // Anchors 0 and 12 draw the same upward arrow; anchor 1 has no mark and must leave the canvas
  // blank.
  EXPECT_EQ(up, twelve);
  EXPECT_EQ(one, Canvas());
  EXPECT_EQ(up.pixel(25, 28), qRgb(0, 0, 0));  // the base, moved right by 5
  EXPECT_EQ(up.pixel(12, 12), qRgb(255, 255, 255));
}

TEST(PictureHelpers, TextOutAnchored) {
  QImage image = Canvas(200, 60);
  QPainter p(&image);
  p.setBrush(Qt::NoBrush);
  p.setPen(Qt::black);
  QSize size = MeasureTextW(p, "Hello");
  TRect r = TextOutAnchored(p, 100, 10, "Hello", 6);
  // Anchor 6 centres the text on x and hangs it below y. A measured width of 30 would give left 85
  // and right 116, one more than the measured width.
  EXPECT_EQ(r, (TRect{100 - size.width() / 2, 10, 100 - size.width() / 2 + size.width() + 1,
                      10 + size.height()}));
  EXPECT_EQ(TextOutAnchored(p, 7, 9, "", 6), (TRect{7, 9, 7, 9}));
  p.end();
  bool ink = false;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      bool dark = qRed(image.pixel(x, y)) < 128;
      ink = ink || dark;
      if (dark) {
        EXPECT_GE(x, r.left);
        EXPECT_LT(x, r.right);
        EXPECT_GE(y, r.top);
      }
    }
  // Without this check a blank picture would pass the loop above.
  EXPECT_TRUE(ink);
}

TEST(PictureHelpers, RecolorSvgTable) {
  const TColor red = RGBToColor(255, 0, 0);
  const std::string thirty(30, 'a');
  // A plain colour is replaced, while an empty value, none, a url reference, an overlong value and
  // one without a closing quote stay as they are.
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"(<g fill="#fff"/>)", R"(<g fill="#FF0000"/>)"},
      {R"(<g fill=""/>)", R"(<g fill=""/>)"},
      {R"(<g fill="#123456"/>)", R"(<g fill="#FF0000"/>)"},
      {"<g fill=\"" + thirty + "\"/>", "<g fill=\"" + thirty + "\"/>"},
      {R"(<g fill="none"/>)", R"(<g fill="none"/>)"},
      {R"x(<g fill="url(#g)"/>)x", R"x(<g fill="url(#g)"/>)x"},
      {R"(<a fill="red"/><b fill="#00ff00aa"/><c fill="blue)",
       R"(<a fill="#FF0000"/><b fill="#FF0000"/><c fill="blue)"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecolorSvg(c.in, red), c.out) << c.in;
}

TEST(PictureHelpers, ThickLineCorners) {
  TPoint a, b, c, d;
  // Width 1 has no half width to add, so the corners fall together in pairs on the two end points.
  ThickLineCorners({3, 4}, {20, 30}, 1, a, b, c, d);
  EXPECT_EQ(a, (TPoint{3, 4}));
  EXPECT_EQ(b, (TPoint{3, 4}));
  EXPECT_EQ(c, (TPoint{20, 30}));
  EXPECT_EQ(d, (TPoint{20, 30}));
  ThickLineCorners({0, 0}, {10, 10}, 10, a, b, c, d);  // l = m = round(5 * 0.7071) = 4
  EXPECT_EQ(a, (TPoint{-4, 4}));
  EXPECT_EQ(b, (TPoint{4, -4}));
  EXPECT_EQ(c, (TPoint{14, 6}));
  EXPECT_EQ(d, (TPoint{6, 14}));
  // On a vertical line the half width 3 goes wholly into x: 5 - 3 = 2 on one side and 5 + 3 = 8 on
  // the other.
  ThickLineCorners({5, 0}, {5, 9}, 6, a, b, c, d);
  EXPECT_EQ(a, (TPoint{2, 0}));
  EXPECT_EQ(c, (TPoint{8, 9}));
}

TEST(PictureHelpers, TintedImageWithoutChangesOnlyScales) {
  TCompressedImageList list("t", 4, 4);
  QImage p(4, 4, QImage::Format_ARGB32);
  p.fill(qRgba(0, 0, 0, 255));
  list.Add(p);
  QImage plain = Canvas(), tinted = Canvas();
  {
    QPainter painter(&plain);
    // Black replaced by black with tint 0 leaves just the scaling from 4 x 4 to 20 x 20. The right
    // edge 30 is exclusive, so that column stays white.
    DrawTintedImage(painter, {10, 10, 30, 30}, clBlack, clBlack, clWhite, 0, list, 0);
  }
  EXPECT_EQ(plain.pixel(20, 20), qRgb(0, 0, 0));
  EXPECT_EQ(plain.pixel(9, 20), qRgb(255, 255, 255));
  EXPECT_EQ(plain.pixel(30, 20), qRgb(255, 255, 255));
  {
    QPainter painter(&tinted);
    DrawTintedImage(painter, {10, 10, 30, 30}, clBlack, RGBToColor(0, 0, 200),
                    RGBToColor(255, 0, 0), 128, list, 0);
  }
  // black became blue (0, 0, 200), then tinted half way towards red
  EXPECT_EQ(tinted.pixel(20, 20), qRgb((128 * 255) / 256, 0, (127 * 200) / 256));
}

TEST(PictureHelpers, SaveAsPng) {
  std::string file = (test::TestHome() / "saved.png").string();
  QImage image = Canvas(7, 5);
  image.setPixel(3, 2, qRgba(1, 2, 3, 255));
  ASSERT_TRUE(SaveAsPng(image, file));
  QImage back(QString::fromStdString(file));
  EXPECT_EQ(back.pixel(3, 2), qRgba(1, 2, 3, 255));
  // The missing folder is not created; the save reports failure instead.
  EXPECT_FALSE(SaveAsPng(image, (test::TestHome() / "missing" / "x.png").string()));
}

}  // namespace
}  // namespace orv

#include "drawing/MarkTables.h"

namespace orv {
namespace {

TEST(MarkTables, ShadeLevels) {
  const TMarkTables& t = MarkTables();
  // The first index is the level minus one, the second the channel value from 0 to 255.
  EXPECT_EQ(t.Shade[0][200], 190);       // level 1: 95 %
  EXPECT_EQ(t.Shade[13][255], 77);       // level 14: 30 %, 76.5 rounds away from zero
  EXPECT_EQ(t.HalfShade[0][200], 194);   // (5 + 1) div 2 = 3: 97 %
  EXPECT_EQ(t.HalfShade[13][255], 166);  // (70 + 1) div 2 = 35: 65 %, 165.75
  EXPECT_EQ(t.Shade[6][0], 0);
}

}  // namespace
}  // namespace orv
