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

// One page loaded twice into one view: once sharing parsed styles, once parsed
// element by element as the library does it.
struct PagePair {
  PagePair(HtmlView* view, const char* html) : shared(view), own(view) {
    own.SetStyleReuse(false);
    shared.Load(html);
    own.Load(html);
  }
  HtmlPage shared;
  HtmlPage own;
};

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
  PagePair pages(view.get(), kPage);
  HtmlPage& shared = pages.shared;
  HtmlPage& own = pages.own;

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

// Elements that repeat with the same rules under parents that differ:
// em lengths and inherited fonts under other font sizes, hints that differ
// per row, cells and rows outside tables (the library wraps them in the
// missing table parts), floats and positioned boxes that become blocks,
// background images and list items.
const char* const kRepeats =
    "<html><head><style>"
    ".big { font-size: 20px; color: #800000; font-style: italic; }"
    ".small { font-size: 10px; line-height: 2; }"
    ".pad { padding: 0.4em; border: 0.2em solid #004080; margin: 0 0.5em; line-height: 1.5em; }"
    ".cell { display: table-cell; border: 1px solid #008000; padding: 2px; }"
    ".row { display: table-row; }"
    ".fl { float: left; width: 3em; height: 1em; background-color: #c0c0ff; }"
    ".abs { position: absolute; }"
    ".img { background-image: url(dot); background-repeat: no-repeat; padding-left: 14px; }"
    ".it { display: list-item; margin-left: 2em; }"
    ".itab { display: inline-table; border: 1px solid #800080; }"
    "</style></head><body>"
    "<div class=big><span class=pad>a</span> <span class=pad>b</span> <b class=pad>c</b></div>"
    "<div class=small><span class=pad>a</span> <span class=pad>b</span> <b class=pad>c</b></div>"
    "<div><span class=pad>a</span> <span class=pad>b</span></div>"
    "<div class=big><div class=small><span class=pad>nested</span></div></div>"
    "<table border=1><tr bgcolor=#e0e0e0><td width=40>1</td><td>x</td></tr>"
    "<tr><td width=60>2</td><td>y</td></tr><tr bgcolor=#e0e0e0><td width=40>3</td><td>z</td></tr>"
    "</table>"
    "<div><span class=cell>c1</span><span class=cell>c2</span></div>"
    "<div><span class=cell>c3</span><span class=cell>c4</span></div>"
    "<div><span class=row><span class=cell>r1</span></span>"
    "<span class=row><span class=cell>r2</span></span></div>"
    "<div><span class=fl>f</span><span class=fl>g</span><br style='clear:both'></div>"
    "<div class=big><span class=fl>h</span><span class=fl>i</span></div>"
    "<div style='position:relative;height:30px'><span class=abs>p</span>"
    "<span class=abs style='left:40px'>q</span></div>"
    "<div class=img>one</div><div class=img>two</div>"
    "<div class=it>item</div><div class=it>item</div>"
    "<span class=itab><span class=cell>t</span></span> <span class=itab><span "
    "class=cell>u</span></span>"
    "</body></html>";

TEST(HtmlStyles, RepeatedElementsGiveThePixelsOfPerElementParsing) {
  auto view = test::MakeView(kWidth, kHeight);
  view->OnImageRequest = [](const std::string& name) {
    return name == "dot" ? test::PngBytes(10, 10, QColor(200, 40, 40)) : QByteArray();
  };
  PagePair pages(view.get(), kRepeats);
  HtmlPage& shared = pages.shared;
  HtmlPage& own = pages.own;

  const QImage plain = Paint(shared);
  test::SaveOutput(plain, "html_styles_repeats.png");
  EXPECT_EQ(Differing(plain, Paint(own)), 0);
  EXPECT_EQ(shared.Size(), own.Size());
}

}  // namespace
}  // namespace orv
