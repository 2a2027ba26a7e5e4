/*
 * Checks how a tree of painters is laid out, painted and driven by mouse and timers. A layout test
 * builds items under a root, sets docks, metrics or layers, calls Arrange and compares the
 * resulting rectangles. Presses go in through MouseAction, which hands a link text back by
 * reference. In the fixture tests time stands still until a test moves the manual clock, so button
 * gaps and timeouts can be checked to the millisecond tick. The last test uses real widgets
 * instead, to see which paint box a root picks.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "drawing/Painter.h"
#include "foundation/Clock.h"

namespace orv {
namespace {

constexpr TScanColor kRed = TScanColor::Rgba(255, 0, 0);
constexpr TScanColor kBlue = TScanColor::Rgba(0, 0, 255);

// One metric serves both width and height. The dock decides which of them counts: a left item at
// 30 percent still gets its parent's full height. Tests that need two different sizes set the
// metrics again afterwards.
TPainter* Item(TPainter* parent, const char* name, uint8_t dock,
               TSizeMetric kind = TSizeMetric::smManual, int value = 0) {
  auto* item = new TAppPanel(parent);
  item->setObjectName(name);
  item->Dock = dock;
  item->WidthMetric = {kind, value};
  item->HeightMetric = {kind, value};
  return item;
}

class PainterTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = new TPainter(&owner_);
    root_->setObjectName("root");
    root_->SetVisible(true);
    root_->LayoutRect = {0, 0, 200, 100};
  }
  // The order of these members matters. ScopedClock holds on to clock_, and members are destroyed
  // in reverse, so owner_ goes first, while the manual clock still exists.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  QObject owner_;
  TPainter* root_ = nullptr;
};

TEST_F(PainterTest, DockedItemsShareARow) {
  TPainter* a = Item(root_, "a", kDockLeft, TSizeMetric::smPercent, 30);
  TPainter* b = Item(root_, "b", kDockLeft, TSizeMetric::smPercent, 30);
  TPainter* c = Item(root_, "c", kDockFill);
  root_->Arrange();
  // 30 percent of the width 200 is 60, so a ends at 60 and b at 120, and the fill gets the
  // remaining 80.
  EXPECT_EQ(a->LayoutRect, (TRect{0, 0, 60, 100}));
  EXPECT_EQ(b->LayoutRect, (TRect{60, 0, 120, 100}));
  EXPECT_EQ(c->LayoutRect, (TRect{120, 0, 200, 100}));
  EXPECT_EQ(a->RowPosition, 1);
  EXPECT_EQ(b->RowPosition, 2);
  EXPECT_EQ(c->RowPosition, 3);
  EXPECT_FALSE(root_->LogList.empty());
  EXPECT_EQ(root_->LogList[0], "root.CM.B=0.0.200.100");
}

TEST_F(PainterTest, ATopItemAfterALeftItemBecomesAFill) {
  Item(root_, "a", kDockLeft, TSizeMetric::smExact, 50);
  TPainter* t = Item(root_, "t", kDockTop, TSizeMetric::smExact, 20);
  root_->Arrange();
  // Arrange rewrites Dock itself, so the second call below starts from a fill and must leave it
  // one. The exact height of 20 no longer counts: t gets the full height beside a.
  EXPECT_EQ(t->Dock, kDockFill);
  EXPECT_EQ(t->LayoutRect, (TRect{50, 0, 200, 100}));
  root_->Arrange();
  EXPECT_EQ(t->Dock, kDockFill);
}

TEST_F(PainterTest, FillsShareTheSpaceAndLayersStartAgain) {
  root_->LayoutRect = {0, 0, 100, 40};
  // 6 and 42 are laid out as fills too, and Arrange replaces the 42 by kDockFill.
  TPainter* f[3] = {Item(root_, "f0", kDockFill), Item(root_, "f1", 6), Item(root_, "f2", 42)};
  TPainter* over = Item(root_, "over", kDockFill);
  over->Layer = 1;
  root_->Arrange();
  // 100 does not divide by 3: the first two fills get 33 pixels and the last one 34, so no column
  // is left uncovered.
  EXPECT_EQ(f[0]->LayoutRect, (TRect{0, 0, 33, 40}));
  EXPECT_EQ(f[1]->LayoutRect, (TRect{33, 0, 66, 40}));
  EXPECT_EQ(f[2]->LayoutRect, (TRect{66, 0, 100, 40}));
  EXPECT_EQ(f[2]->Dock, kDockFill);
  EXPECT_EQ(f[0]->RowPosition, 1);
  EXPECT_EQ(f[1]->RowPosition, 2);
  EXPECT_EQ(f[2]->RowPosition, 3);
  // Layer 1 starts from the whole content again, untouched by the space that layer 0 used up.
  EXPECT_EQ(over->LayoutRect, (TRect{0, 0, 100, 40}));
}

TEST_F(PainterTest, PlacedItemsSitAtTheirClockHour) {
  TPainter* p = Item(root_, "p", kDockPlaced + 3, TSizeMetric::smExact, 0);
  p->WidthMetric = {TSizeMetric::smExact, 40};
  p->HeightMetric = {TSizeMetric::smExact, 20};
  TPainter* big = Item(root_, "big", kDockPlaced, TSizeMetric::smExact, 500);
  root_->Arrange();
  // The number added to kDockPlaced is an hour on a clock face. At 3 the item touches the right
  // edge, 200 - 40 = 160, and is centred vertically, (100 - 20) / 2 = 40. At 7, further down, it
  // sits in the bottom left corner.
  EXPECT_EQ(p->LayoutRect, (TRect{160, 40, 200, 60}));
  EXPECT_EQ(big->LayoutRect, (TRect{0, 0, 200, 100}));  // cut to the content
  p->Dock = kDockPlaced + 7;
  root_->Arrange();
  EXPECT_EQ(p->LayoutRect, (TRect{0, 80, 40, 100}));
}

TEST_F(PainterTest, MarginsPaddingAndAspect) {
  TPainter* a = Item(root_, "a", kDockFill);
  InitPaintBox(a->Margin, TSizeMetric::smExact, 10);
  InitPaintBox(a->Padding, TSizeMetric::smHeightPercent, 10);
  a->MinAspect = 1;
  a->MaxAspect = 1;
  root_->Arrange();
  EXPECT_EQ(a->OuterRect, (TRect{0, 0, 200, 100}));
  // The margin of 10 leaves 180 by 80. An aspect fixed at 1 cuts that to 80 by 80, centred, so the
  // left edge is 10 + 50 = 60.
  EXPECT_EQ(a->BoxRect, (TRect{60, 10, 140, 90}));
  // The padding is a percentage of the box height after the aspect cut: 10 percent of 80 is 8, not
  // 10.
  EXPECT_EQ(a->ContentRect, (TRect{68, 18, 132, 82}));
  // The widths reported are the real gaps, including the 50 pixels per side that the aspect added.
  EXPECT_EQ(a->MarginWidths, (std::array<int, 4>{60, 10, 60, 10}));
}

TEST_F(PainterTest, ShapeTextsNameTheirCorners) {
  TPainter* a = Item(root_, "a", kDockFill);
  root_->Arrange();
  using Points = std::vector<TPoint>;
  EXPECT_EQ(a->ShapePoints("lt.rt.cb"), (Points{{0, 0}, {200, 0}, {100, 100}}));
  // Repeated letters act as weights: l, l and r average to (0 + 0 + 200) / 3 = 66. In "mb" below,
  // the middle and the bottom average to (50 + 100) / 2 = 75.
  EXPECT_EQ(a->ShapePoints("llrt,rb,lb"), (Points{{66, 0}, {200, 100}, {0, 100}}));
  // Fewer than three corners make no shape, so the list comes back empty.
  EXPECT_EQ(a->ShapePoints("lt,rb"), Points{});
  EXPECT_EQ(a->ShapePoints("mb lt rt"), (Points{{100, 75}, {0, 0}, {200, 0}}));
  EXPECT_EQ(a->ShapePoints("LT.RT.CB@x"), a->ShapePoints("lt.rt.cb"));
  EXPECT_EQ(a->ShapePoints("lt.rt.cb@150%"), a->ShapePoints("lt.rt.cb"));
}

TEST_F(PainterTest, DisplayTextDropsMarkersAndControlLines) {
  TPainter* a = Item(root_, "a", kDockFill);
  a->Text = "[=]Save";
  EXPECT_EQ(a->DisplayText(), "Save");
  // The letters after \x01 and \x02 must not be hex digits, or C++ would read them as part of the
  // escape. The text after \x01 is dropped up to the line break, which itself stays.
  a->Text = std::string("ab\x01hidden\ncd\x02rest");
  EXPECT_EQ(a->DisplayText(), "ab\ncd");
  a->OnGetText = [](TPainter*, std::string& s) { s = "given"; };
  EXPECT_EQ(a->DisplayText(), "given");
  EXPECT_EQ(a->FitFontSize("", 100, 100), 501);  // nothing to measure outside a paint pass
}

TEST_F(PainterTest, APaintPassDrawsShapesAndTextOntoTheBox) {
  TPainter* left = Item(root_, "left", kDockLeft, TSizeMetric::smExact, 100);
  left->FillColor = kRed;
  left->BorderColor = kRed;
  left->Text = "Save";
  TPainter* tri = Item(root_, "tri", kDockFill);
  // No Arrange is called here, so Paint has to lay out the tree itself. The button fills x 100 to
  // 200, which puts the triangle's corners at (100, 0), (200, 0) and (150, 100).
  auto* shape = new TAppButton(tri);
  shape->Dock = kDockFill;
  shape->Text = "shape=lt.rt.cb@x";
  shape->FillColor = kBlue;
  shape->BorderColor = kBlue;
  InitPaintBox(shape->Padding, TSizeMetric::smZero, 0);
  int fitted = 0;
  // The font is measured from inside OnPaint because outside a paint pass the answer is just 501.
  left->OnPaint = [&](TPainter* p) { fitted = p->FitFontSize("Save", 100, 100); };
  // The image is 20 pixels larger than the root each way, so its black rim shows whether painting
  // stays inside the box.
  QImage image(220, 120, QImage::Format_ARGB32);
  image.fill(Qt::black);
  {
    // The inner block ends the QPainter before the pixels are read.
    QPainter canvas(&image);
    root_->Paint(&canvas);
  }
  EXPECT_EQ(root_->PaintCount, 1);
  EXPECT_FALSE(root_->Dirty);
  EXPECT_EQ(root_->GetScanLines(), nullptr);
  EXPECT_GT(fitted, 4);
  EXPECT_LT(fitted, 501);
  EXPECT_EQ(image.pixelColor(5, 95), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(150, 10), QColor(0, 0, 255));      // inside the triangle
  EXPECT_EQ(image.pixelColor(195, 95), QColor(255, 255, 255));  // beside it
  EXPECT_EQ(image.pixelColor(210, 110), QColor(0, 0, 0));       // outside the box
  bool textDrawn = false;
  // Fill and border are both red, so a pixel of another colour near the item's centre can only
  // come from the text. Exact glyph pixels would depend on the font.
  for (int x = 20; x < 80 && !textDrawn; ++x)
    for (int y = 35; y < 65 && !textDrawn; ++y)
      textDrawn = image.pixelColor(x, y) != QColor(255, 0, 0);
  EXPECT_TRUE(textDrawn);
}

TEST_F(PainterTest, HitsGoToTheTopLayerAndReleasesOnlyToThePressedItem) {
  TPainter* a = Item(root_, "a", kDockNone);
  TPainter* b = Item(root_, "b", kDockNone);
  a->LayoutRect = {0, 0, 100, 100};
  b->LayoutRect = {50, 0, 150, 100};
  a->Link = "A";
  b->Link = "B";
  root_->Arrange();
  // Both items cover x 75. Within one layer the hit goes to a, which was created first; a higher
  // layer beats that order.
  EXPECT_EQ(root_->HitTest(75, 50, true), a);
  b->Layer = 1;
  root_->Arrange();
  EXPECT_EQ(root_->HitTest(75, 50, true), b);
  EXPECT_EQ(root_->HitTest(25, 50, true), a);
  EXPECT_EQ(root_->HitTest(175, 50, true), root_);
  b->SetVisible(false);
  EXPECT_EQ(root_->HitTest(75, 50, true), a);

  std::string link;
  root_->MouseAction(25, 50, link, "", 1);
  EXPECT_EQ(link, "A");
  EXPECT_EQ(root_->Captured, a);
  b->SetVisible(true);
  root_->Arrange();
  // The release lands on b, while a holds the capture: neither link is given and the capture ends.
  root_->MouseAction(120, 50, link, "", 3);
  EXPECT_EQ(link, "");
  EXPECT_EQ(root_->Captured, nullptr);
}

TEST_F(PainterTest, ButtonsRefusePressesTooCloseToTheLastOne) {
  auto* button = new TAppButton(root_);
  button->Dock = kDockFill;
  button->Link = "cmd:go";
  root_->Arrange();
  std::vector<std::string> links;
  for (int64_t at : {0, 50, 150, 160}) {
    clock_.SetTick(1000 + at);
    // The link starts as "x" so that an empty result proves a refused press clears it.
    std::string link = "x";
    button->MouseAction(10, 10, link, "", 1);
    links.push_back(link);
  }
  EXPECT_EQ(links, (std::vector<std::string>{"cmd:go", "", "cmd:go", ""}));
  EXPECT_EQ(button->FirstPress, 1000);
  // The press at 1150 sets the end of the highlight, and the refused one at 1160 does not extend
  // it. The highlight is still on at 1229 and ends at exactly 1230.
  EXPECT_EQ(button->HighlightUntil, 1150 + 80);
  clock_.SetTick(1229);
  root_->CheckTimers();
  EXPECT_NE(button->HighlightUntil, 0);
  clock_.SetTick(1230);
  root_->CheckTimers();
  EXPECT_EQ(button->HighlightUntil, 0);
}

TEST_F(PainterTest, APressEndsTheGroupsHighlightAndDisabledParentsBlockPresses) {
  TPainter* bar = Item(root_, "bar", kDockFill);
  auto* a = new TAppButton(bar);
  auto* b = new TAppButton(root_);
  auto* other = new TAppButton(bar);
  a->Link = "a";
  b->Link = "b";
  other->ButtonGroup = 7;
  std::string link;
  other->MouseAction(0, 0, link, "", 1);
  a->MouseAction(0, 0, link, "", 1);
  EXPECT_NE(a->HighlightUntil, 0);
  // The clock has not moved since a was pressed, yet b accepts: the minimum gap counts per button.
  // The group, in contrast, reaches across parents, as a sits in bar and b in the root.
  b->MouseAction(0, 0, link, "", 1);
  EXPECT_EQ(link, "b");
  EXPECT_EQ(a->HighlightUntil, 0);
  EXPECT_NE(other->HighlightUntil, 0);  // another group

  bar->SetEnabled(false);
  // Moving the clock on rules out the minimum gap as the reason for the refusal.
  clock_.Advance(1000);
  auto* c = new TAppButton(bar);
  c->Link = "c";
  c->MouseAction(0, 0, link, "", 1);
  EXPECT_EQ(link, "");
  EXPECT_EQ(c->HighlightUntil, 0);
}

TEST_F(PainterTest, VeilsCloseOnPressOrCancelUnlessTheyMayNot) {
  auto* veil = new TAppVeil(root_);
  EXPECT_FALSE(veil->Visible);
  EXPECT_FALSE(veil->HandleCancel());
  veil->SetVisible(true);
  EXPECT_EQ(veil->ShownAt, 1000);
  EXPECT_TRUE(root_->HandleCancel());
  EXPECT_FALSE(veil->Visible);
  EXPECT_EQ(veil->ShownAt, 0);

  veil->SetVisible(true);
  std::string link;
  veil->MouseAction(0, 0, link, "", 1);
  EXPECT_EQ(link, "cmd:veil_off");
  EXPECT_FALSE(veil->Visible);

  veil->SetVisible(true);
  veil->Closable = false;
  veil->MouseAction(0, 0, link, "", 1);
  EXPECT_EQ(link, "");
  EXPECT_TRUE(veil->Visible);

  // The timeout hides the veil even though Closable is false, which only stops presses here.
  veil->HideAfter(500);
  clock_.Advance(499);
  root_->CheckTimers();
  EXPECT_TRUE(veil->Visible);
  clock_.Advance(1);
  root_->CheckTimers();
  EXPECT_FALSE(veil->Visible);
}

TEST(PainterBox, RootsFindThePaintBoxOfTheirOwner) {
  QWidget form;
  auto* panel = new QWidget(&form);
  auto* first = new TPaintBox(panel);
  auto* own = new TPaintBox(&form);
  auto* rootOnForm = new TPainter(&form);
  // The search enters panel before it reaches own, so the nested box wins although own is a direct
  // child of the form.
  EXPECT_EQ(rootOnForm->PaintBox, first);  // depth first among the form's components
  auto* rootOnBox = new TPainter(own);
  EXPECT_EQ(rootOnBox->PaintBox, own);
  QObject* admin = new QObject(panel);  // a non-widget owner is stepped over
  auto* rootOfAdmin = new TPainter(admin);
  EXPECT_EQ(rootOfAdmin->PaintBox, first);
  auto* child = new TAppPanel(rootOfAdmin);
  EXPECT_EQ(child->PaintBox, first);
  EXPECT_EQ(child->GetRoot(), rootOfAdmin);
  EXPECT_EQ(rootOfAdmin->GetChildCount(), 1);
}

}  // namespace
}  // namespace orv
