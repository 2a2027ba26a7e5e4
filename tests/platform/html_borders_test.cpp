// Borders of boxes with square corners are painted as rectangles; they must
// give the same pixels as clipping the border ring to each side's area.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/html/HtmlPage.h"
#include "tests/platform/HtmlTestSupport.h"

namespace orv {
namespace {

QImage Paint(HtmlPage& page, html::BorderPainting how, QSize size) {
  page.SetBorderPainting(how);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  page.Draw(painter, 0, 0, QRect(QPoint(0, 0), size));
  return image;
}

// Square boxes of every kind to the left of x = 400; one rounded box right of it.
const char* const kPage =
    "<html><body style='margin:4px'>"
    "<table border=1 cellspacing=0 cellpadding=3><tr><td>inset</td><td>cells</td></tr>"
    "<tr><td>of a</td><td>table</td></tr></table>"
    "<table border=3 cellspacing=2><tr><td>outset 3</td></tr></table>"
    "<div style='border:3px dotted #204080; width:120px; margin:4px'>dotted</div>"
    "<div style='border-style:solid; border-width:1px 2px 3px 4px; border-color:red green blue "
    "orange; width:150px; margin:4px'>four colours</div>"
    "<div style='border:3px solid; border-color:red green blue orange; width:120px; "
    "margin:4px'>square halves</div>"
    "<div style='border:2px solid black; border-left:none; width:100px; margin:4px'>no left</div>"
    "<div style='border:4px solid rgba(200,0,0,120); width:100px; margin:4px'>translucent</div>"
    "<div style='border:2px groove #808080; width:100px; margin:4px'>groove</div>"
    "<div style='position:absolute; left:420px; top:10px; width:100px; height:60px; "
    "border:3px solid #336699; border-radius:10px'>round</div>"
    "</body></html>";

TEST(HtmlBorders, SquareCornersGiveThePixelsOfTheClippedRing) {
  auto view = test::MakeView(560, 420);
  HtmlPage page(view.get());
  page.Load(kPage);
  page.Render(560);
  const QSize size(560, 420);
  const QImage fast = Paint(page, html::BorderPainting::Fast, size);
  const QImage clipped = Paint(page, html::BorderPainting::Clipped, size);
  test::SaveOutput(fast, "html_borders_fast.png");
  test::SaveOutput(clipped, "html_borders_clipped.png");
  int differing = 0, inked = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < 400; ++x) {
      if (fast.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
      if (fast.pixel(x, y) == clipped.pixel(x, y)) continue;
      if (++differing <= 5) ADD_FAILURE() << "differs at " << x << "," << y;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 2000);  // the boxes were drawn
  // The rounded box is drawn too: its straight top edge and its open corner.
  EXPECT_TRUE(test::Near(fast.pixel(470, 11), qRgb(0x33, 0x66, 0x99), 2));
  EXPECT_EQ(fast.pixel(421, 11), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace orv
