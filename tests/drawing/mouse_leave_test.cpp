/*
 * Tests the watcher that calls a handler when the pointer has left a widget. WatchMouseLeave arms
 * a widget's slot, a check compares the cursor with each armed widget, and a leave disarms the
 * slot until the widget is watched again. The tests move the real cursor and call CheckControls
 * themselves instead of waiting for the 300 ms timer. The manager is one global object, made on
 * demand, so the fixture deletes it before and after each test.
 */
#include "drawing/MouseLeave.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>
#include <map>
#include <stdexcept>

#include "foundation/ProcessState.h"

namespace orv {
namespace {

// A shown window with two watched panels; every test starts without a watcher.
class MouseLeaveTest : public testing::Test {
 protected:
  void SetUp() override {
    // Deleting the manager also clears the global pointer, as the next line checks; deleting null
    // does nothing.
    delete MouseLeaveManager;
    ASSERT_EQ(MouseLeaveManager, nullptr);
    window_.setGeometry(100, 100, 300, 200);
    a_ = new QWidget(&window_);
    a_->setGeometry(10, 10, 50, 40);
    b_ = new QWidget(&window_);
    b_->setGeometry(100, 10, 50, 40);
    window_.show();
  }
  // Handlers made by Counter capture this, so the manager holding them goes before the fixture
  // does.
  void TearDown() override { delete MouseLeaveManager; }

  TLeaveHandler Counter() {
    return [this](QWidget* sender) { ++left_[sender]; };
  }
  void PointAt(QWidget* w, QPoint p) { QCursor::setPos(w->mapToGlobal(p)); }
  // Call this only while a manager exists.
  const std::vector<TControlInfo>& Entries() { return MouseLeaveManager->Entries(); }

  QWidget window_;
  QWidget* a_ = nullptr;
  QWidget* b_ = nullptr;
  std::map<QWidget*, int> left_;
};

TEST_F(MouseLeaveTest, SlotsComeFourAtATimeAndFreedOnesAreReused) {
  WatchMouseLeave(a_, 1, Counter());
  ASSERT_NE(MouseLeaveManager, nullptr);
  EXPECT_EQ(MouseLeaveManager->Timer().interval(), 300);
  EXPECT_TRUE(MouseLeaveManager->Timer().isActive());
  ASSERT_EQ(Entries().size(), 4u);
  EXPECT_EQ(Entries()[0].Control, a_);
  EXPECT_TRUE(Entries()[0].Armed);
  EXPECT_TRUE(bool(Entries()[0].Handler));
  EXPECT_TRUE(Entries()[1].Control.isNull());

  QWidget* more[4];
  for (QWidget*& w : more) {
    w = new QWidget(&window_);
    WatchMouseLeave(w, 1, Counter());
  }
  // a_ and four more make five watches, one too many for the first four slots, so a second block
  // is added and more[3] takes slot 4.
  ASSERT_EQ(Entries().size(), 8u);
  EXPECT_EQ(Entries()[4].Control, more[3]);

  // more[1] is in slot 2, behind a_ and more[0]. The gap stays until b_ fills it.
  UnwatchMouseLeave(more[1]);
  EXPECT_TRUE(Entries()[2].Control.isNull());
  WatchMouseLeave(b_, 1, Counter());
  EXPECT_EQ(Entries()[2].Control, b_);
  EXPECT_EQ(Entries().size(), 8u);
}

TEST_F(MouseLeaveTest, ModeZeroAndRemovalOnlyTouchTheManager) {
  UnwatchMouseLeave(a_);  // removal never creates it
  EXPECT_EQ(MouseLeaveManager, nullptr);
  // Mode 0 makes the manager but takes no slot.
  WatchMouseLeave(a_, 0, Counter());
  ASSERT_NE(MouseLeaveManager, nullptr);
  EXPECT_TRUE(Entries().empty());
  WatchMouseLeave(nullptr, 1, Counter());
  EXPECT_TRUE(Entries().empty());

  AppClosingFlag = true;  // ignored while closing
  WatchMouseLeave(a_, 1, Counter());
  AppClosingFlag = false;
  EXPECT_TRUE(Entries().empty());
}

TEST_F(MouseLeaveTest, TheHandlerRunsOncePerLeaveAndEdgesCountAsOutside) {
  WatchMouseLeave(a_, 1, Counter());
  PointAt(a_, {49, 39});  // last pixel inside
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 0);
  // Confirms that the cursor really moved; otherwise the count of 0 above would prove little.
  ASSERT_EQ(a_->mapFromGlobal(QCursor::pos()), QPoint(49, 39));

  PointAt(a_, {50, 10});  // the right edge
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 1);
  EXPECT_FALSE(Entries()[0].Armed);
  // The first leave disarmed the slot, so a second check with the pointer still outside calls
  // nothing.
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 1);

  PointAt(a_, {5, 5});  // armed again on every move over it
  WatchMouseLeave(a_, 1, Counter());
  MouseLeaveManager->CheckControls();
  WatchMouseLeave(a_, 1, Counter());
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 1);
  PointAt(a_, {5, 40});  // the bottom edge
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 2);

  WatchMouseLeave(a_, 1, Counter());
  // The pointer is still on the bottom edge, which is outside, so only this call keeps the handler
  // from running.
  WatchMouseLeave(a_, 0, Counter());  // disarmed
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 2);
}

TEST_F(MouseLeaveTest, ADestroyedControlIsSkippedAndAFailingOneLosesItsWatch) {
  int calls = 0;
  WatchMouseLeave(a_, 1, [&](QWidget*) { ++calls; });
  WatchMouseLeave(b_, 1, [](QWidget*) { throw std::runtime_error("handler failed"); });
  delete a_;  // never unwatched
  PointAt(&window_, {290, 190});
  // The exception from b_'s handler must not come out of this call.
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(calls, 0);
  // Control became null when the widget was deleted, so the slot is free without an unwatch call.
  EXPECT_TRUE(Entries()[0].Control.isNull());
  EXPECT_TRUE(Entries()[1].Control.isNull());  // freed after its handler raised
  // A local child of window_: it is destroyed at the end of the test and leaves its parent, so
  // window_ does not delete it again.
  QWidget c(&window_);
  WatchMouseLeave(&c, 1, Counter());
  EXPECT_EQ(Entries()[0].Control, &c);
}

TEST_F(MouseLeaveTest, ThePollRunsOnlyWhileAWatchIsArmed) {
  WatchMouseLeave(a_, 0, Counter());  // the manager alone does not poll
  ASSERT_NE(MouseLeaveManager, nullptr);
  EXPECT_FALSE(MouseLeaveManager->Timer().isActive());
  WatchMouseLeave(a_, 1, Counter());
  WatchMouseLeave(b_, 1, Counter());
  EXPECT_TRUE(MouseLeaveManager->Timer().isActive());

  PointAt(b_, {5, 5});  // a_ is left, b_ still holds the pointer
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 1);
  EXPECT_TRUE(MouseLeaveManager->Timer().isActive());
  // a_ was disarmed by its leave, so this removes the last armed watch and the timer stops.
  UnwatchMouseLeave(b_);
  EXPECT_FALSE(MouseLeaveManager->Timer().isActive());

  WatchMouseLeave(a_, 1, Counter());  // armed again on a move over it
  EXPECT_TRUE(MouseLeaveManager->Timer().isActive());
  PointAt(&window_, {290, 190});
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(left_[a_], 2);
  EXPECT_FALSE(MouseLeaveManager->Timer().isActive());
}

TEST_F(MouseLeaveTest, TheManagerGoesWithItsOwner) {
  WatchMouseLeave(a_, 1, Counter());
  delete MouseLeaveManager;
  EXPECT_EQ(MouseLeaveManager, nullptr);
  // The next watch makes a new manager, which starts with a single block of four slots.
  WatchMouseLeave(a_, 1, Counter());
  EXPECT_EQ(Entries().size(), 4u);
}

}  // namespace
}  // namespace orv
