// Style rules and presentational hints parsed once per page and inherited
// properties remembered per element must give the pixels of the library's
// own per-element parsing, also after :hover restyles part of the page.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/html/HtmlPage.h"
#include "tests/platform/HtmlTestSupport.h"

namespace orv {
namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 420;

// Cascade corners: !important against later rules, repeated properties in one
// block, shorthands followed by longhands, the background shorthand, rules
// against hints, explicit inherit, :hover on a box whose children inherit, and
// elements the library creates itself (list items, breaks) inside others.
const char* const kPage =
    "<html><head><style>"
    "body { font-size: 13px; line-height: 1.3; color: #202020; }"
    "p.a { color: #a00000 !important; border: 2px solid; border-left-color: #00a000; }"
    "p.a { color: #0000a0; padding: 2px 8px; padding-left: 20px; }"
    ".twice { color: #008080; color: #800080; margin: 3px; margin-top: 9px; }"
    ".bg { background: #e0e0ff 4px 2px; background-position: 1px; }"
    ".bg { background: #ffe0c0 3px; }"
    "td { padding: 6px; }"
    "table.plain td { padding: 0; }"
    ".pre { white-space: pre; text-align: right; }"
    "span.inh { color: inherit; font-weight: bold; }"
    "div.hov { position: absolute; left: 330px; top: 8px; width: 200px; color: #000000; }"
    "div.hov:hover { color: #c00000; text-align: center; background-color: #fff0f0; }"
    "a:hover { color: #00c000; text-decoration: none; }"
    "</style></head><body>"
    "<p class=a>important colour <span class=inh>inherited</span></p>"
    "<div class=twice>last value wins <i>italic</i></div>"
    "<div class=bg>background shorthand</div>"
    "<table border=1 cellpadding=3 cellspacing=2 bgcolor=#f0f0f0>"
    "<tr><td nowrap>hint and rule</td><td align=right width=120>right</td></tr>"
    "<tr bgcolor=#d0ffd0><td colspan=2><font color=#0060c0 size=4>font tag</font></td></tr>"
    "</table>"
    "<table class=plain border=2 cellpadding=5><tr><td>rule beats hint</td></tr></table>"
    "<div class=pre>  kept   spaces\nnext line</div>"
    "<div style='color:#606000; font-size:16px'>style attribute <b>bold</b></div>"
    "<div class=hov>hover box <span>child</span><div>block child</div></div>"
    "<p><a href='kva:x'>link text</a> after the link</p>"
    "<ul><li>item <b>bold</b><ul><li>inner<br>next line</li></ul></li></ul>"
    "<center><small>small</small> <sup>up</sup> <tt>typed</tt> "
    "<img width=30 height=12 border=2> <img style='width:20px;height:8px;border:1px solid red'>"
    "</center>"
    "</body></html>";

QImage Paint(HtmlPage& page) {
  page.Render(kWidth);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  page.Draw(painter, 0, 0, QRect(0, 0, kWidth, kHeight));
  return image;
}

int Differing(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  }
  return differing;
}

QPoint LinkPoint(HtmlPage& page) {
  for (int y = 0; y < kHeight; y += 2) {
    for (int x = 0; x < kWidth; x += 2) {
      if (!page.HrefAt({x, y}, {x, y}).empty()) return {x, y};
    }
  }
  return {-1, -1};
}

TEST(HtmlStyles, SharedParsingGivesThePixelsOfPerElementParsing) {
  auto view = test::MakeView(kWidth, kHeight);
  HtmlPage shared(view.get());
  HtmlPage own(view.get());
  own.SetStyleReuse(false);
  shared.Load(kPage);
  own.Load(kPage);

  const QImage plain = Paint(shared);
  test::SaveOutput(plain, "html_styles_shared.png");
  EXPECT_EQ(Differing(plain, Paint(own)), 0);

  // Hovering the box restyles it and its inheriting children.
  const QPoint box(340, 12);
  EXPECT_TRUE(shared.MouseOver(box, box));
  EXPECT_TRUE(own.MouseOver(box, box));
  const QImage hovered = Paint(shared);
  test::SaveOutput(hovered, "html_styles_hovered.png");
  EXPECT_GT(Differing(hovered, plain), 100);
  EXPECT_EQ(Differing(hovered, Paint(own)), 0);

  // Then the link; the box goes back to its plain look.
  const QPoint link = LinkPoint(shared);
  ASSERT_GE(link.x(), 0);
  EXPECT_TRUE(shared.MouseOver(link, link));
  EXPECT_TRUE(own.MouseOver(link, link));
  const QImage linked = Paint(shared);
  EXPECT_GT(Differing(linked, plain), 10);
  EXPECT_EQ(Differing(linked, Paint(own)), 0);

  EXPECT_TRUE(shared.MouseLeave());
  EXPECT_TRUE(own.MouseLeave());
  EXPECT_EQ(Differing(Paint(shared), plain), 0);
  EXPECT_EQ(Differing(Paint(own), plain), 0);
}

}  // namespace
}  // namespace orv
