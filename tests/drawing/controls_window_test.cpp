// The controls driven through their window, the way the window system
// delivers input: Qt routes the events, synthesises enter and leave, and keeps
// the implicit grab of a pressed button.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "drawing/ImageLists.h"
#include "drawing/MasterVolume.h"
#include "drawing/Slider.h"
#include "drawing/VolumeKnob.h"
#include "foundation/Clock.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
#include "tests/drawing/ControlEvents.h"

namespace orv {
namespace {

// Puts the three controls into one real window, so that a drag can leave one control and pass over
// another. The child widgets belong to their Qt parents, so the raw pointers are never deleted
// here.
class ControlsWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    IsAppStarting(true);
    window_.resize(420, 240);
    topBar_ = new QWidget(&window_);
    topBar_->setGeometry(0, 0, 420, 36);
    volume_ = new TMasterVolume(topBar_);
    volume_->SetImages(FindImageList("png_128"));
    volume_->SetImageIndex(1, 12);
    knob_ = new TVolumeKnob(&window_);
    knob_->setGeometry(20, 60, 36, 38);
    slider_ = new TSlider(&window_);
    slider_->setGeometry(300, 40, 50, 190);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // The native window handle exists once the window has been shown, so it is fetched last.
    handle_ = window_.windowHandle();
  }
  void TearDown() override { SetMasterVolumeHook({}, {}); }

  // A point of a control in window coordinates.
  QPoint At(QWidget* w, QPoint p) const { return w->mapTo(&window_, p); }

  // Members are destroyed in reverse order: the window and its controls go first, then the scope,
  // then the clock the scope refers to.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  QWidget window_;
  QWidget* topBar_ = nullptr;
  TMasterVolume* volume_ = nullptr;
  TVolumeKnob* knob_ = nullptr;
  TSlider* slider_ = nullptr;
  QWindow* handle_ = nullptr;
};

TEST_F(ControlsWindowTest, TheSpeakerOpensTheBarADragSetsTheVolumeAndTheBarCloses) {
  // From outside: the pointer may stand where a test before left it.
  QTest::mouseMove(handle_, At(volume_, {-5, -5}));
  QTest::mouseMove(handle_, At(volume_, {15, 15}));
  EXPECT_TRUE(volume_->IsMouseInside());
  const QImage hot = test::Grab(volume_);
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, At(volume_, {15, 15}));
  ASSERT_TRUE(volume_->Down());
  TOrvVolumeBar* bar = volume_->Bar();
  ASSERT_TRUE(bar && bar->isVisible());
  // QRect::right() is left + width - 1, so the added 1 makes this say that the bar touches the
  // speaker.
  EXPECT_EQ(bar->geometry().right() + 1, volume_->geometry().left());

  const int trackLeft = bar->TrackRect().left;
  QTest::mousePress(handle_, Qt::LeftButton, Qt::NoModifier, At(bar, {trackLeft + 60, 10}));
  // Two pixels of track make one step of volume: 60 pixels give 30, and 10 pixels give 5 below.
  EXPECT_EQ(volume_->GetVolume(), 30);
  QTest::mouseMove(handle_, At(bar, {trackLeft + 10, 10}));
  EXPECT_EQ(volume_->GetVolume(), 5);
  QTest::mouseMove(handle_, At(knob_, {5, 5}));  // far outside the bar, still held
  EXPECT_EQ(volume_->GetVolume(), 0);
  QTest::mouseRelease(handle_, Qt::LeftButton, Qt::NoModifier, At(knob_, {5, 5}));
  EXPECT_EQ(volume_->GetVolume(), 0);
  test::SaveForViewing(test::Grab(&window_), "controls_window_bar");

  QTest::mouseMove(handle_, At(volume_, {15, 15}));
  EXPECT_NE(test::Grab(volume_), hot);  // the muted speaker

  // Moving the manual clock passes the hiding delay without a real wait; the check is then called
  // directly.
  clock_.Advance(10001);
  volume_->CheckAutoHide();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(volume_->Down());
}

TEST_F(ControlsWindowTest, TheKnobTurnsWithAVerticalDrag) {
  QTest::mousePress(handle_, Qt::LeftButton, Qt::NoModifier, At(knob_, {18, 20}));
  QTest::mouseMove(handle_, At(knob_, {18, 5}));
  EXPECT_EQ(knob_->GetPosition1(), 85);
  QTest::mouseMove(handle_, At(knob_, {60, -30}));  // outside the knob, still turning
  // Another 35 pixels up take the position from 85 to just 100. The pointer has also left the knob
  // sideways, so the press must keep the drag alive.
  EXPECT_EQ(knob_->GetPosition1(), 100);
  QTest::mouseRelease(handle_, Qt::LeftButton, Qt::NoModifier, At(knob_, {60, -30}));
  EXPECT_FALSE(knob_->Dragging());
}

TEST_F(ControlsWindowTest, TheSlidersKnobFollowsThePointer) {
  slider_->SetPosTop(300);
  slider_->SetPosBottom(0);
  slider_->SetPosition(300);
  // Lets pending events run before the knob's place is read.
  QTest::qWait(0);
  const int top = slider_->KnobRect().top;
  // The knob is gripped 4 pixels below its top, and the drag must keep that distance: with dy = 5
  // the pointer is at top + 9 and the knob at top + 5.
  QTest::mousePress(handle_, Qt::LeftButton, Qt::NoModifier, At(slider_, {25, top + 4}));
  ASSERT_TRUE(slider_->Dragging());
  for (int dy = 5; dy <= 60; dy += 5) {
    QTest::mouseMove(handle_, At(slider_, {25, top + 4 + dy}));
    EXPECT_EQ(slider_->KnobRect().top, top + dy);
  }
  QTest::mouseRelease(handle_, Qt::LeftButton, Qt::NoModifier, At(slider_, {25, top + 64}));
  // The scale runs from 300 at the top to 0 at the bottom, so a drag downwards lowers the
  // position.
  EXPECT_LT(slider_->Position(), 300);
  EXPECT_FALSE(slider_->Dragging());
}

}  // namespace
}  // namespace orv
