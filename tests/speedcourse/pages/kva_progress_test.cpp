/*
 * Paints the progress control off screen, sends it mouse events and compares pixels, rectangles
 * and class texts with the chart node it was given. Most tests set a node, take a shot so that the
 * control lays itself out and paints, and only then read its fields or aim the mouse at its
 * rectangles. Cases cover an empty profile, hovering, snapshots, the small demo layout and a node
 * that is freed while the control still refers to it. The last test leaves the control aside and
 * draws a tune's score in a real page view through the registered picture painter.
 */
#include "speedcourse/pages/KvaProgress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/OrvHV.h"
#include "shell/PageImages.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "speedcourse/PageColors.h"
#include "speedcourse/pages/CoursePictures.h"
#include "speedcourse/KvaTune.h"
#include "tests/speedcourse/pages/KvaPictureSupport.h"

namespace orv {
namespace {

using test::ChartFixture;
using test::PixelAt;

constexpr TColor kRed = 0x0000FF;

class KvaProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateKvaPageColors();
    parent_.resize(900, 450);
    // The parent widget owns the control and deletes it, so the fixture never does.
    progress_ = new TKvaProgress(&parent_);
    progress_->setGeometry(0, 0, 900, 450);
  }
  // Grabbing renders the widget at once although its parent is never shown, so it also serves to
  // force a repaint.
  QImage Shot() { return progress_->grab().toImage(); }
  void Move(int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(progress_, &move);
  }
  // The point 500,100 is right of the speed bars, which end at 445 in the 900 pixel wide control,
  // so the click falls on the chart.
  void Click(Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 100), QPointF(500, 100), button,
                      button, Qt::NoModifier);
    QCoreApplication::sendEvent(progress_, &press);
  }

  // Declared before the parent widget and so destroyed after it: the control is gone before the
  // chart data it points to.
  ChartFixture f;
  QWidget parent_;
  TKvaProgress* progress_ = nullptr;
};

TEST_F(KvaProgressTest, AnEmptyProfileShowsOutlinedRowsAndAGrid) {
  progress_->SetChartNode(f.chart);
  const QImage shot = Shot();
  EXPECT_EQ(progress_->StepHeight, 9);
  // The height 324 is 36 rows of 9 pixels; the 50 pixels above the bars hold the title.
  EXPECT_EQ(progress_->BarsRect, QRect(0, 50, 445, 324));
  EXPECT_EQ(progress_->ClassRects[1].left(), 10);
  const QRect bar = progress_->ClassRects[1];
  // Speed-bar row of 200: outlined, half width (28 + 21, right edge at 48).
  EXPECT_EQ(PixelAt(shot, bar.left() + 48, bar.top() + 8), SchemeShades[11]);
  EXPECT_EQ(PixelAt(shot, bar.left() + 40, bar.top() + 8), SchemeBackground);
  const QRect chart = progress_->ChartRect;
  const int grid_row = chart.top() + 4 + 9 * 33;
  EXPECT_EQ(PixelAt(shot, chart.left() + 100, grid_row), KvaLineColor);
  EXPECT_EQ(progress_->ClassTexts[3], "0,0");
}

TEST_F(KvaProgressTest, ThreeRightClicksReturnToTheFirstLineChoice) {
  f.SetClass(1, "@45000,60,90,@45010,70,100", "M70,100");
  progress_->SetChartNode(f.chart);
  // The first paint comes before the copy, so that the picture compared later is the one for the
  // first line choice.
  Shot();
  const QImage first = progress_->ChartBitmap;
  Click(Qt::RightButton);
  EXPECT_NE(progress_->ChartBitmap, first);
  Click(Qt::RightButton);
  Click(Qt::RightButton);
  // The choice is kept in the chart node itself. Three clicks have come round to the first
  // picture, and one more paint leaves that picture as it is.
  EXPECT_EQ(f.chart->GetAttr("paint_red"), "3");
  EXPECT_EQ(progress_->ChartBitmap, first);
  Shot();
  EXPECT_EQ(progress_->ChartBitmap, first);

  int clicks = 0;
  progress_->OnChartClick = [&clicks](TKvaProgress*) { ++clicks; };
  Click(Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(KvaProgressTest, HoveringADayShowsThatDaysProfile) {
  f.SetClass(1, "@45000,60,90,@45010,70,100", "M70,100");
  f.SetClass(2, "@45010,50,80", "M50,80");
  progress_->SetChartNode(f.chart);
  Shot();
  EXPECT_EQ(progress_->ClassTexts[2], "50,80");
  const QRect chart = progress_->ChartRect;
  // Five pixels from the left edge belongs to day 45000; the other measured day, 45010, lies
  // further right. Class 2 has no value before 45010, which is why its text becomes 0,0.
  Move(chart.left() + 5, chart.top() + 100);
  ASSERT_NE(progress_->HoverNode(), nullptr);
  EXPECT_EQ(progress_->HoverNode()->GetAttr("hover_id"), "D45000");
  const QImage shot = Shot();
  EXPECT_EQ(progress_->ClassTexts[1], "60,90");
  EXPECT_EQ(progress_->ClassTexts[2], "0,0") << "not measured yet on that day";
  EXPECT_EQ(PixelAt(shot, chart.left() + 5, progress_->ChartTop + 20), kRed) << "day marker";

  Move(progress_->ClassRects[2].left() + 3, progress_->ClassRects[2].top() + 3);
  EXPECT_EQ(progress_->HoverClass, 2);
  const QImage outlined = Shot();
  // The outline of the hovered class runs just outside its rectangle, so it is looked for one
  // pixel to the left.
  EXPECT_EQ(
      PixelAt(outlined, progress_->ClassRects[2].left() - 1, progress_->ClassRects[2].top() + 50),
      kRed);
  // Dropping the cached pictures must not break the control: the next paint works without them,
  // and with the pointer gone the texts show the current profile again.
  progress_->FreeCachedImages();
  EXPECT_TRUE(progress_->ChartBitmap.isNull());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(progress_, &leave);
  EXPECT_EQ(progress_->HoverClass, 0);
  Shot();
  EXPECT_EQ(progress_->ClassTexts[2], "50,80");
}

TEST_F(KvaProgressTest, SnapshotsByKey) {
  f.SetClass(1, "@45000,60,90", "M60,90");
  progress_->SetChartNode(f.chart);
  Shot();
  const int bars_bottom = 50 + 324;
  // The argument is a key code: 117 gives the chart, 116 the bars and 118 a picture as wide as the
  // control. Other keys, such as 65 and 119, give a null image.
  const QImage chart = progress_->CreateSnapshotBitmap(117);
  EXPECT_EQ(chart.width(), progress_->ChartRect.width());
  EXPECT_GT(chart.height(), bars_bottom + 20) << "the names row and the date strip below";
  EXPECT_EQ(chart.format(), QImage::Format_RGB32);
  // The date has a grey strip of its own at the bottom and leaves the title
  // strip as it was painted.
  EXPECT_EQ(PixelAt(chart, chart.width() / 2, 0), SchemeBackground);
  EXPECT_EQ(PixelAt(chart, 0, chart.height() - 1), SchemeShades[11]);
  // F5 shows the bars with the class names under them.
  const QImage bars = progress_->CreateSnapshotBitmap(116);
  EXPECT_EQ(bars.width(), progress_->BarsRect.width());
  // Counts pixels that differ from the background in the 12 rows below the bars, where the names
  // are written. A count does not depend on the exact shape of the letters.
  int ink = 0;
  for (int y = bars_bottom; y < bars_bottom + 12; ++y)
    for (int x = 0; x < bars.width(); ++x) ink += PixelAt(bars, x, y) != SchemeBackground ? 1 : 0;
  EXPECT_GT(ink, 20) << "class names";
  EXPECT_EQ(progress_->CreateSnapshotBitmap(118).width(), 900);
  EXPECT_TRUE(progress_->CreateSnapshotBitmap(65).isNull());
  EXPECT_TRUE(progress_->CreateSnapshotBitmap(119).isNull());
}

TEST_F(KvaProgressTest, ADemoNodeDrawsOnlyBarsAndChartWithoutATitle) {
  TXMLNode* demo = f.data->FindNode("~demo > demo1", true);
  // This attribute makes the node a demo and so selects the layout without title and class names.
  demo->SetAttr("demo", "1");
  demo->FindNode("C1", true)->SetText("43879,105,135,43880,110,140");
  progress_->setGeometry(0, 0, 600, 200);
  progress_->SetChartNode(demo);
  const QImage shot = Shot();
  // The lower control shrinks the rows from 9 to 5 pixels.
  EXPECT_EQ(progress_->StepHeight, 5);
  EXPECT_EQ(progress_->ClassRects[1].width(), 25);
  // The bars fill the title's place: no letter of it shows in their gaps.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < progress_->BarsRect.width(); ++x)
      ASSERT_NE(PixelAt(shot, x, y), 0x008000) << "title pixel at " << x << "," << y;
  // QRect::bottom() would give the last row inside the bars; top plus height is the first row
  // below them.
  const int below = progress_->BarsRect.top() + progress_->BarsRect.height();
  for (int y = below; y < shot.height(); ++y)
    for (int x = 0; x < progress_->BarsRect.width(); ++x)
      ASSERT_EQ(PixelAt(shot, x, y), SchemeBackground) << "no names at " << x << "," << y;
  // The bars of a demo do not react to the pointer, unlike those of a real profile.
  Move(progress_->ClassRects[1].left() + 3, progress_->ClassRects[1].top() + 3);
  EXPECT_EQ(progress_->HoverClass, 0);
}

TEST_F(KvaProgressTest, WithoutAChartOnlyTheTitleIsDrawn) {
  const QImage shot = Shot();
  EXPECT_EQ(PixelAt(shot, 450, 200), SchemeBackground);
  // Without a chart a click and a move must simply pass, leaving no hovered day.
  Click(Qt::RightButton);
  Move(10, 10);
  EXPECT_EQ(progress_->HoverNode(), nullptr);
  auto data = std::make_unique<TXMLNode>("data");
  progress_->SetChartNode(data->FindNode("~chart", true));
  // Deletes the whole tree, and with it the node the control was given. The control must notice
  // this and not keep a dangling pointer, as the last shot paints once more.
  data.reset();
  EXPECT_EQ(progress_->ChartNode(), nullptr) << "a freed node counts as none";
  Shot();
}

// A drill's score page in the real page view: the view asks for every bar
// picture, and they show the drawn staff and tablature.
TEST(KvaScorePage, TheScoreShowsItsBarPicturesInThePageView) {
  UpdateKvaPageColors();
  TKvaTune tune;
  std::vector<std::string> lines = {
      "5-3 @1 /U", "-",      "5-3 @1", "-",         "5-4 @2 /S", "-",      "5-4 @2", "-",
      "5-5 @3",    "-",      "5-5 @3", "-",         "5-6 @4 /S", "-",      "5-6 @4", "-",
      "4-3 @1 /D", "4-5 @3", "3-2 @1", "3-3 @2 /F", "3-5 @4",    "2-3 @2", "2-5 @4", "1-3 @2",
      "-",         "-",      "-",      "-",         "-",         "-",      "-",      "-"};
  ASSERT_TRUE(tune.LoadFromLines(lines, 3001));
  // The global tune points to a local one during this test and is put back before the local one
  // ends. The ASSERT above can leave the test only before the swap, so it never skips the
  // restoring.
  TKvaTune* saved = KvaTune;
  KvaTune = &tune;
  RegisterImageProvider("kva", PaintKvaImage);
  // Clears pictures kept from earlier tests, so that the view has to ask the painter. The second
  // call at the end keeps this tune's pictures from turning up in later tests.
  ClearImageCache();
  QWidget parent;
  parent.resize(700, 300);
  TOrvHV* view = CreateHtmlView(&parent, &parent, nullptr, nullptr);
  view->setGeometry(0, 0, 700, 300);
  parent.show();
  view->LoadMe(tune.WriteScoreHtml(true, true));
  // Lets the events queued by showing the window and loading the page run before the shot is
  // taken.
  QCoreApplication::processEvents();
  const QImage shot = view->grab().toImage();
  // An empty function takes the place of the painter, so nothing calls it once the local tune is
  // gone.
  RegisterImageProvider("kva", {});
  KvaTune = saved;
  ClearImageCache();

  const std::filesystem::path out = ORV_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(out);
  shot.save(QString::fromStdString((out / "kva_score_page.png").string()));
  EXPECT_EQ(tune.GetBarWidth(0), 160);
  EXPECT_EQ(tune.GetBarWidth(1), 160);
  // Only pixels of exactly the ink colour count, so softened edges add nothing; 500 is a low limit
  // that an empty page would not reach.
  int ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (PixelAt(shot, x, y) == KvaInkColor) ++ink;
  EXPECT_GT(ink, 500) << "heads, bar lines and numbers";
}

}  // namespace
}  // namespace orv
