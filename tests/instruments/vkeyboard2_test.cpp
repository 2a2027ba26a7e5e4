/*
 * Drives a keyboard widget with synthetic Qt events and checks its getters, the calls it reports
 * and the pixels it paints. The fixture gives the widget an in-memory config and a manual clock,
 * so a hover delay passes by advancing the clock in Wait instead of sleeping. Key presses collect
 * in downs_, and hover changes in overs_ where a test hooks them, so a test clears the vector
 * before the step it wants to measure. Events are sent straight to the widget and handled before
 * the helper returns; only the leave test also depends on where the platform's cursor is.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/KeyMarkSink.h"
#include "instruments/VKeyboard2.h"

namespace orv {
namespace {

struct TKeyCall {
  // As the tests expect it: 0 for a left click or a key that stands for one, 3 for a play by
  // hovering.
  int kind;
  // The note number, or -1 when the press hit no key.
  int note;
};

class VKeyboard2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is in place before the keyboard is built and is removed only after it is destroyed,
    // so a config lookup at any point of its life finds config_.
    SetLocalConfigHook([this] { return &config_; });
    keyboard_ = std::make_unique<TVKeyboard2>();
    // The notes 48 to 72 include 15 white keys, so 301 pixels give each of them 20 and leave one
    // over.
    keyboard_->resize(301, 100);
    keyboard_->OnKeyDown = [this](QObject*, int kind, int note) { downs_.push_back({kind, note}); };
    keyboard_->show();
  }
  void TearDown() override {
    // Moving the platform's cursor queues mouse events for the window under
    // it: they reach this keyboard now, not a later test's.
    QCursor::setPos(saved_cursor_);
    QCoreApplication::processEvents();
    keyboard_.reset();
    SetLocalConfigHook({});
  }
  void SetLevel(int level) {
    // Tests call this with the keyboard already built, so the level has to take effect without
    // making a new one.
    config_.FindNode("options > mouse_over_play", true)->SetAsInt64(level);
  }
  void Move(QPoint p) {
    // No button is held, which makes this a hover. The platform's cursor stays where it is; a test
    // that needs it elsewhere sets it itself.
    QMouseEvent e(QEvent::MouseMove, p, keyboard_->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(keyboard_.get(), &e);
  }
  void Click(QPoint p) {
    QMouseEvent e(QEvent::MouseButtonPress, p, keyboard_->mapToGlobal(p), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(keyboard_.get(), &e);
  }
  // Moves the clock on and lets the hover timer tick a few times.
  void Wait(int ms) {
    clock_.Advance(ms);
    // This loop runs on real time, because the manual clock stands still while Qt's timers need
    // real milliseconds to fire.
    const int64_t until = SystemClock().TickMs() + 75;
    while (SystemClock().TickMs() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QPoint Centre(int note) const { return keyboard_->KeyRect(note).center(); }
  QImage Grab() { return keyboard_->grab().toImage(); }

  const QPoint saved_cursor_ = QCursor::pos();
  ManualClock clock_;
  // Declared after clock_, so it is destroyed first and never refers to a dead clock.
  ScopedClock scoped_{clock_};
  TXMLNode config_{"config"};
  std::unique_ptr<TVKeyboard2> keyboard_;
  std::vector<TKeyCall> downs_;
  std::vector<int> overs_;
};

TEST_F(VKeyboard2Test, RangeAndLayout) {
  EXPECT_EQ(keyboard_->WhiteKeyCount(), 15);
  EXPECT_EQ(keyboard_->KeyRect(48).width(), 20);
  EXPECT_EQ(keyboard_->BlackKeyWidth(), 13);
  // 61 and 70 are black keys: the low end moves down to 60 and the high end up to 71, so the range
  // starts and ends on white keys.
  keyboard_->SetKeyLow(61);
  keyboard_->SetKeyHigh(70);
  EXPECT_EQ(keyboard_->KeyLow(), 60);
  EXPECT_EQ(keyboard_->KeyHigh(), 71);
  EXPECT_EQ(keyboard_->SelLow(), 60);
  // Each end is brought into bounds on its own and not against the other, so the low end can
  // finish at 108, above a high end of 12.
  keyboard_->SetKeyLow(500);
  keyboard_->SetKeyHigh(-4);
  EXPECT_EQ(keyboard_->KeyLow(), 108);
  EXPECT_EQ(keyboard_->KeyHigh(), 12);
  // A range without white keys lays out nothing, paints and hits nothing.
  keyboard_->Layout();
  EXPECT_EQ(keyboard_->WhiteKeyCount(), 0);
  Grab();
  EXPECT_EQ(keyboard_->HitTest(10, 10), -1);
  keyboard_->SetKeyLow(48);
  keyboard_->SetKeyHigh(72);
  keyboard_->Layout();
  EXPECT_EQ(keyboard_->WhiteKeyCount(), 15);
}

TEST_F(VKeyboard2Test, MarksSelectionAndSink) {
  // The bytes are pairs of a code and a note: 6 gives note 60 mark 2, and 7 gives note 62 mark 3.
  keyboard_->SetMarks(std::string{6, 60, 7, 62});
  EXPECT_EQ(keyboard_->GetKeyMark(60), 2);
  EXPECT_EQ(keyboard_->GetKeyMark(62), 3);
  // A note without a code before it marks nothing, and the earlier mark on 60 is gone because each
  // call replaces the marks.
  keyboard_->SetMarks(std::string{60});
  EXPECT_EQ(keyboard_->GetKeyMark(60), 0);
  // Codes 11 and 12 set the ends of the selection instead of marking a key. Keys outside it, such
  // as 48, no longer answer a hit test.
  keyboard_->SetMarks(std::string{11, 50, 12, 70});
  EXPECT_EQ(keyboard_->SelLow(), 50);
  EXPECT_EQ(keyboard_->SelHigh(), 70);
  EXPECT_EQ(keyboard_->GetKeyMark(50), 0);
  EXPECT_EQ(keyboard_->HitTest(Centre(48).x(), Centre(48).y()), -1);
  // Text without 11 or 12 returns the selection to the whole range. The braces matter: parentheses
  // would build six copies of character 64.
  keyboard_->SetMarks(std::string{6, 64});
  EXPECT_EQ(keyboard_->SelLow(), 48);
  EXPECT_EQ(keyboard_->SelHigh(), 72);

  TVKeyboard2 other;
  TKeyMarkSink& sink = other;
  const std::string text{5, 6, 60, 1, 9, 64};
  sink.SetMarks(text);
  keyboard_->SetMarks(text);
  EXPECT_EQ(sink.GetMarks(), text);
  for (int note = 48; note <= 72; ++note)
    EXPECT_EQ(other.GetKeyMark(note), keyboard_->GetKeyMark(note));

  // Pixels: a lit white key and a red mark.
  keyboard_->SetKeyPressed(67, true);
  // Set after the key press on purpose or not, the marks must leave key 67 lit, as the grey pixel
  // below shows.
  keyboard_->SetMarks(std::string{6, 60});
  const QImage image = Grab();
  const QRect lit = keyboard_->KeyRect(67);
  EXPECT_EQ(image.pixelColor(lit.center().x(), lit.bottom() - 2), QColor(192, 192, 192));
  EXPECT_EQ(image.pixelColor(keyboard_->MarkRect(60).center()), QColor(255, 0, 0));
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString(ORV_TEST_OUTPUT_DIR) + "/vkeyboard2_marks.png");
}

TEST_F(VKeyboard2Test, ClicksAndHoverPlay) {
  // The point lies below the 100 pixel high widget, and the press is still reported, with note -1.
  Click(QPoint(150, 300));
  ASSERT_EQ(downs_.size(), 1u);
  EXPECT_EQ(downs_[0].note, -1);
  downs_.clear();
  Click(Centre(60));
  ASSERT_EQ(downs_.size(), 1u);
  EXPECT_EQ(downs_[0].note, 60);
  EXPECT_EQ(downs_[0].kind, 0);
  downs_.clear();

  // At level 2 the play comes somewhere after 500 ms and by 700 ms of hovering: the first wait
  // stays silent, the second brings it.
  SetLevel(2);
  Move(Centre(62));
  Wait(500);
  EXPECT_TRUE(downs_.empty());
  Wait(200);
  ASSERT_EQ(downs_.size(), 1u);
  EXPECT_EQ(downs_[0].kind, 3);
  EXPECT_EQ(downs_[0].note, 62);
  // Moving within the same key does not start another play.
  Move(Centre(62) + QPoint(1, 1));
  Wait(1000);
  EXPECT_EQ(downs_.size(), 1u);
  // A click cancels a pending play.
  Move(Centre(64));
  Click(Centre(64));
  Wait(1000);
  // The second call is the click itself; a hover play that was not cancelled would make three.
  EXPECT_EQ(downs_.size(), 2u);
  EXPECT_EQ(downs_[1].kind, 0);

  SetLevel(0);
  Move(Centre(65));
  Wait(1000);
  EXPECT_EQ(downs_.size(), 2u);
}

TEST_F(VKeyboard2Test, LeaveEndsTheHoverUnlessTheCursorMovedAndIsStillInside) {
  // A member: queued mouse events may still reach the keyboard in TearDown.
  keyboard_->OnKeyOver = [this](QObject*, int, int note) { overs_.push_back(note); };
  auto leave = [this] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(keyboard_.get(), &e);
  };
  struct TCase {
    const char* what;
    QPoint cursor_at_leave;  // keyboard coordinates
    bool ends;
  };
  const QPoint outside(150, 400);
  for (const TCase& c :
       {TCase{"moved outside", outside, true}, TCase{"moved but inside", Centre(67), false},
        TCase{"where it was", Centre(64), true}}) {
    SCOPED_TRACE(c.what);
    // The second case leaves key 64 hovered, so the pointer goes by another key first to make the
    // next hover a new one.
    Move(QPoint(1, 1));
    // The real cursor is placed before the synthetic move, so that in the last case it has not
    // moved since the hover began.
    QCursor::setPos(keyboard_->mapToGlobal(Centre(64)));
    Move(Centre(64));
    ASSERT_EQ(keyboard_->HoverKey(), 64);
    // Drops the reports made while the hover was set up, leaving those of the leave event.
    overs_.clear();
    QCursor::setPos(keyboard_->mapToGlobal(c.cursor_at_leave));
    leave();
    EXPECT_EQ(keyboard_->HoverKey(), c.ends ? -1 : 64);
    EXPECT_EQ(overs_, c.ends ? std::vector<int>{-1} : std::vector<int>{});
  }
}

// The keys of a keyboard its owner made a stop of Tab: the arrows move the
// marked key a semitone sideways and an octave up or down, never past the
// selected keys; Space, Return and Enter report it as a left click; a click
// marks the clicked key; a key with Ctrl is left to others.
TEST_F(VKeyboard2Test, ArrowsMoveTheMarkedKeyWithinTheSelectionAndSpacePlaysIt) {
  keyboard_->setFocusPolicy(Qt::StrongFocus);
  keyboard_->SetMarks(std::string{11, 50, 12, 70});
  keyboard_->SetKeyCursor(60);
  struct TCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int marked;  // the marked key after the key
    std::vector<int> reported;
  };
  const TCase cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 61, {}},      {Qt::Key_Space, Qt::NoModifier, 61, {61}},
      {Qt::Key_Up, Qt::NoModifier, 70, {}},  // an octave up is past the selection
      {Qt::Key_Right, Qt::NoModifier, 70, {}},      {Qt::Key_Return, Qt::NoModifier, 70, {70}},
      {Qt::Key_Down, Qt::NoModifier, 58, {}},       {Qt::Key_Down, Qt::NoModifier, 50, {}},
      {Qt::Key_Left, Qt::NoModifier, 50, {}},       {Qt::Key_Enter, Qt::KeypadModifier, 50, {50}},
      {Qt::Key_Right, Qt::ControlModifier, 50, {}}, {Qt::Key_Space, Qt::ControlModifier, 50, {}},
  };
  // The rows share one keyboard and each starts from the key the last one left, so their order
  // matters. With 50 to 70 selected, Up from 61 would be 73 and stops at 70; Down then gives 58,
  // and the next would be 46 and stops at 50.
  for (const TCase& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    downs_.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(keyboard_.get(), &press);
    EXPECT_EQ(keyboard_->KeyCursor(), c.marked);
    std::vector<int> reported;
    for (const TKeyCall& call : downs_) {
      EXPECT_EQ(call.kind, 0) << "a left click";
      reported.push_back(call.note);
    }
    EXPECT_EQ(reported, c.reported);
  }
  Click(Centre(64));
  EXPECT_EQ(keyboard_->KeyCursor(), 64) << "the clicked key";
  // The marked key 64 lies below the new selection, so it moves to the nearest end, 66.
  keyboard_->SetMarks(std::string{11, 66, 12, 68});
  EXPECT_EQ(keyboard_->KeyCursor(), 66) << "within a new selection";
}

}  // namespace
}  // namespace orv
