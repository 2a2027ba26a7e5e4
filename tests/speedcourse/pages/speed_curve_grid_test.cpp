// The speed-curve editor in a shown window: its layout, the grid it draws and
// the plan edited by mouse and buttons, stored in the drill history on disk.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "drawing/NumberSpinner.h"
#include "drawing/Slider.h"
#include "foundation/xml/XmlNode.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaDrills.h"
#include "speedcourse/pages/SpeedCurveFrame.h"
#include "tests/foundation/xml/file_test_support.h"

namespace orv {
namespace {

// Shows a real editor frame over a plan owned by the fixture, so tests can act with the mouse and
// then read the frame's fields, the plan or the drill node. The frame starts with no drill; a test
// that needs one calls LoadFromNode first.
class SpeedCurveGridTest : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    root_ = (folder_ / "users" / "anna" / "history").string();
    // The hook captures this fixture, so TearDown has to withdraw it before the fixture is
    // destroyed.
    SetUserHistoryFolderHook([this] { return root_; });
    window_.resize(420, 900);
    frame_ = new TfrSpeedCurve(&window_, &plan_);
    frame_->setGeometry(0, 0, 400, 880);
    // A test that wants stores instead of a count replaces this handler.
    frame_->OnChange = [this](QObject*) { ++changes_; };
    window_.show();
    // A failed assertion in SetUp keeps the test body from running, so no test works on a window
    // that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { SetUserHistoryFolderHook(nullptr); }

  QWidget* Grid() const { return frame_->pbGrid; }

  // QTest takes a null point to mean the widget's centre, so passing (0, 0) would not press the
  // corner.
  void Press(QPoint at) { QTest::mousePress(Grid(), Qt::LeftButton, Qt::NoModifier, at); }
  // The event is built by hand because it must carry the held buttons: with the left one it
  // continues a drag, with Qt::NoButton it is a plain hover. sendEvent delivers it before
  // returning, so results can be checked at once.
  void Move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), Grid()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid(), &move);
  }
  void Release(QPoint at) { QTest::mouseRelease(Grid(), Qt::LeftButton, Qt::NoModifier, at); }
  // Goes through a halfway point, so the grid sees movement before the final position. The target
  // may lie outside the widget, which is how the tests reach the limits.
  void Drag(QPoint from, QPoint to) {
    Press(from);
    Move((from + to) / 2);
    Move(to);
    Release(to);
  }

  // The grid as drawn.
  QImage GridImage() const {
    QImage image(Grid()->size(), QImage::Format_RGB32);
    // Starting from black means that a white pixel found later was really painted and is not just
    // left over.
    image.fill(Qt::black);
    Grid()->render(&image);
    return image;
  }

  // Pixel position of the curve at a column: the column gives x, and the row held in PointRows for
  // that column gives y. It follows edits, so call it again after a drag.
  QPoint PointAt(int point) const {
    return {frame_->ColX[static_cast<size_t>(point)],
            frame_->RowY[static_cast<size_t>(frame_->PointRows[static_cast<size_t>(point)])]};
  }

  std::string root_;
  // Declared before window_ and so destroyed after it: the window deletes the frame, which still
  // refers to this plan and clears its callbacks on the way out.
  TSpeedCurveData plan_;
  QWidget window_;
  // Owned by window_ as its child; a test that deletes it early also sets it to null.
  TfrSpeedCurve* frame_ = nullptr;
  TXMLNode drills_{"drills"};
  int changes_ = 0;
};

TEST_F(SpeedCurveGridTest, ColumnWidthFollowsTheFrame) {
  struct Case {
    int width, height;
    bool top;
    int column;
  };
  // The same 700x300 frame gives a column of 8 or 26 depending on AlignedTop alone. The other
  // sizes follow from the column: 15 gives buttons of 3 * 15 + 1 = 46 and a slider of 16 * 15 =
  // 240, the span between columns 0 and 16.
  const Case cases[] = {{400, 1000, false, 15}, {700, 300, false, 8}, {700, 300, true, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.top ? " top" : ""));
    frame_->AlignedTop = c.top;
    frame_->resize(c.width, c.height);
    frame_->ArrangeControls(true);
    EXPECT_EQ(frame_->ColWidth, c.column);
    EXPECT_EQ(frame_->RowHeight, c.column);
    EXPECT_EQ(frame_->ButtonSize, 3 * c.column + 1);
    EXPECT_EQ(Grid()->width(), frame_->GridRect.right() + 4);
    EXPECT_EQ(frame_->slMM->geometry().width(), 16 * c.column);
  }
}

TEST_F(SpeedCurveGridTest, MarkersStopAtTheirLimitsAndPushTheOtherEnd) {
  frame_->LoadFromNode(drills_.AddChild("C3101"), 0);
  // The drag ends far beyond the right edge, yet the start stops at 13, because the two markers
  // stay at least three columns apart and the end is at 16.
  Drag({frame_->ColX[0] + 2, 6}, {Grid()->width() + 200, 6});
  EXPECT_EQ(frame_->StartPoint, 13);
  EXPECT_EQ(frame_->EndPoint, 16);
  EXPECT_EQ(frame_->DragMode, 0);
  EXPECT_EQ(drills_.GetChild(0)->GetAttr("u"), "1");

  // Pulling the end fully left pushes the start ahead of it from 13 down to 0; the end then halts
  // at 3, keeping the same gap.
  Drag({frame_->ColX[16] - 2, 6}, {-300, 6});
  EXPECT_EQ(frame_->EndPoint, 3);
  EXPECT_EQ(frame_->StartPoint, 0);
  EXPECT_EQ(plan_.EndPoint, 3);
  EXPECT_GE(changes_, 2);

  // The end line, grabbed anywhere along the grid, drags too.
  Drag({frame_->ColX[3], frame_->RowY[10]}, {frame_->ColX[9] - 1, frame_->RowY[10]});
  // The drop was one pixel short of column 9, so this also checks that the nearest column is taken
  // and not the one to the left.
  EXPECT_EQ(frame_->EndPoint, 9);
}

TEST_F(SpeedCurveGridTest, ControlPointsFollowThePointerWithinTheGrid) {
  frame_->LoadFromNode(drills_.AddChild("C3102"), 0);
  // Rows count upwards: a pointer above the grid is held at row 16, the top one.
  Drag(PointAt(8), {PointAt(8).x(), -100});
  EXPECT_EQ(frame_->ControlPoints[2].Row, 16);
  EXPECT_EQ(frame_->PointRows[8], 16);
  EXPECT_EQ(frame_->SelectedColumn, -1);

  // Point 3 moved left of point 2 pushes point 2 one column further left.
  Drag(PointAt(12), {frame_->ColX[6], frame_->RowY[2]});
  EXPECT_EQ(frame_->ControlPoints[3].Column, 6);
  EXPECT_EQ(frame_->ControlPoints[3].Row, 2);
  EXPECT_EQ(frame_->ControlPoints[2].Column, 5);
  // The last point takes the row of point 3 as well, which is why the tempo of column 16 is
  // checked next.
  EXPECT_EQ(frame_->ControlPoints[4].Row, 2);
  // A row's tempo is the base plus row times step, divided by 100. With a base of 5000 and a step
  // of 500, row 2 gives (5000 + 1000) / 100 = 60.
  EXPECT_EQ(plan_.PointTempos[16], (frame_->BaseTempo + 2 * frame_->Step) / 100);
}

TEST_F(SpeedCurveGridTest, APressOutsideEveryRegionOnlyUpdatesTheHover) {
  TXMLNode* node = drills_.AddChild("C3103");
  frame_->LoadFromNode(node, 0);
  // Taken after loading, so that only what the mouse does can make a difference.
  const std::string attrs = node->GetAttrsText();
  Move(PointAt(8), Qt::NoButton);
  EXPECT_EQ(frame_->Hover, 8);
  EXPECT_EQ(Grid()->cursor().shape(), Qt::PointingHandCursor);
  // Half a column to the side and just off row 14, away from the curve, the markers and their
  // lines.
  const QPoint empty(frame_->ColX[3] + frame_->ColWidth / 2, frame_->RowY[14] + 2);
  Press(empty);
  EXPECT_EQ(frame_->Hover, 0);
  EXPECT_EQ(frame_->DragMode, 0);
  Move(empty + QPoint(0, 3));
  Release(empty + QPoint(0, 3));
  EXPECT_EQ(node->GetAttrsText(), attrs);
  // Counted since SetUp, so loading the drill must not report a change either.
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(Grid()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SpeedCurveGridTest, TheGridDrawsTheCurveAndNothingInMetronomeMode) {
  TXMLNode* node = drills_.AddChild("C3411");
  frame_->SetMediaMode(true);
  frame_->LoadFromNode(node, 0);
  // The pixels below depend on these values: row 10 stands for 5000 + 10 * 500 = 10000, and its
  // line has a colour of its own, unlike row 9.
  ASSERT_EQ(frame_->BaseTempo, 5000);
  ASSERT_EQ(frame_->Step, 500);
  frame_->SetCurrentX(4, 0);
  const QImage image = GridImage();
  // Sampling midway between two columns keeps the vertical lines out of the horizontal ones'
  // colours.
  const int between = frame_->ColX[1] + frame_->ColWidth / 2;
  EXPECT_EQ(image.pixelColor(between, frame_->RowY[10]), QColor(48, 32, 16));
  EXPECT_EQ(image.pixelColor(between, frame_->RowY[9]), QColor(128, 128, 128));
  EXPECT_EQ(image.pixelColor(PointAt(8)), QColor(0, 0, 255));  // control point 2
  // Column 4 is the position given to SetCurrentX, marked in red.
  EXPECT_EQ(image.pixelColor(frame_->ColX[4], frame_->RowY[14]), QColor(255, 0, 0));
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString(ORV_TEST_OUTPUT_DIR) + "/speed_curve_grid.png");

  frame_->OnSelectMMorSC(frame_->btnMetronome);
  EXPECT_FALSE(plan_.SpeedCurveMode);
  EXPECT_TRUE(Grid()->isHidden());
  EXPECT_TRUE(frame_->slMM->isVisible());
  EXPECT_TRUE(frame_->TapMM->isVisible());
  // Rendering works on a hidden widget too, so this checks the painting itself and not merely that
  // the grid is out of sight.
  const QImage blank = GridImage();
  for (int y = 0; y < blank.height(); y += 3)
    for (int x = 0; x < blank.width(); x += 3)
      ASSERT_EQ(blank.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

// A drill's plan edited in a shown frame lands in the drill history's file
// and comes back in a new frame from a reopened history.
TEST_F(SpeedCurveGridTest, EditsReachTheDrillHistoryAndComeBack) {
  // Kept outside the block, as they are compared after the first history is gone.
  std::vector<int> rows;
  int32_t base = 0;
  {
    TKvaDrills drills("kva_drills", "W-5a5a5a5a", 3);
    drills.Reload({});
    // Stores on every reported change, in place of the fixture's counter.
    frame_->OnChange = [&](QObject*) { drills.StoreCurrentDrill(); };
    frame_->LoadFromNode(drills.AddRecent("3505"), 0);
    ASSERT_TRUE(plan_.SpeedCurveMode);
    QTest::mouseClick(frame_->btnUp, Qt::LeftButton);
    QTest::mouseClick(frame_->btnPlus, Qt::LeftButton);
    Drag(PointAt(frame_->ControlPoints[3].Column), {frame_->ColX[14], frame_->RowY[3]});
    frame_->ns3->SetNumber(2);
    rows.assign(frame_->PointRows.begin(), frame_->PointRows.end());
    base = frame_->BaseTempo;
    EXPECT_EQ(frame_->Step, 1000);
    EXPECT_EQ(frame_->ControlPoints[3].Column, 14);
    // The frame lets go of the node, and then of the handler that refers to drills, before the
    // block destroys drills.
    frame_->LoadFromNode(nullptr, 0);
    frame_->OnChange = nullptr;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(root_) / "kva" / "kva_drills"))
    if (entry.path().extension() == ".sync") files.push_back(entry.path());
  // The check must be fatal, since files[0] is read next.
  ASSERT_EQ(files.size(), 1u);
  const std::string text = test::ReadBytes(files[0]);
  EXPECT_NE(text.find("C3505"), std::string::npos);
  EXPECT_NE(text.find("step=1000"), std::string::npos);
  EXPECT_NE(text.find("loop=2"), std::string::npos);

  // Opened with the same arguments as the first history, so it has to find the drill on disk.
  TKvaDrills reopened("kva_drills", "W-5a5a5a5a", 3);
  reopened.Reload({});
  // A fresh plan, so that no value can come from plan_, which still holds the edits.
  TSpeedCurveData plan;
  TfrSpeedCurve* again = new TfrSpeedCurve(&window_, &plan);
  again->LoadFromNode(reopened.AddRecent("3505"), 0);
  EXPECT_EQ(std::vector<int>(again->PointRows.begin(), again->PointRows.end()), rows);
  EXPECT_EQ(again->BaseTempo, base);
  EXPECT_EQ(again->Step, 1000);
  EXPECT_EQ(plan.Loops, 2);
  EXPECT_TRUE(plan.SpeedCurveMode);
  // The window would delete this frame only after the local plan is gone, so it is deleted here
  // first.
  delete again;
}

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget, which still paints.
    return false;
  }
};

// Runs the event loop until the widget has been painted (or clearly will not be).
bool PaintedAfter(PaintCounter& counter, const std::function<void()>& change) {
  // Drains paints that were already due, so that they are not credited to the change.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  counter.paints = 0;
  change();
  for (int i = 0; i < 50 && counter.paints == 0; ++i) QCoreApplication::processEvents();
  return counter.paints > 0;
}

TEST_F(SpeedCurveGridTest, ThePlansRunRepaintsTheGridUntilTheEditorGoes) {
  // The curve mode comes first because a hidden grid receives no paint events.
  frame_->OnSelectMMorSC(frame_->btnSpeedCurve);
  ASSERT_TRUE(plan_.SpeedCurveMode);
  ASSERT_TRUE(Grid()->isVisible());
  PaintCounter counter(Grid());
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in this order on one plan, each starting from the state the previous one left.
  const Step steps[] = {
      {"start", [this] { plan_.Start(true); }},
      {"next pass", [this] { plan_.NextRepetition(); }},
      {"loop number", [this] { plan_.SetLoopNumber(3); }},
      {"stop", [this] { plan_.Stop(); }},
  };
  for (const Step& step : steps) EXPECT_TRUE(PaintedAfter(counter, step.change)) << step.what;

  // Deleting a child also takes it off its parent, so window_ will not delete it again.
  delete frame_;
  frame_ = nullptr;
  EXPECT_EQ(plan_.Display.get(), nullptr);
  EXPECT_FALSE(plan_.OnChange);
  // With the editor gone the plan must still run; a callback left behind would reach into the
  // deleted frame.
  EXPECT_TRUE(plan_.Start(true));
  plan_.SetLoopNumber(1);
}

}  // namespace
}  // namespace orv
