/*
 * Drives a TSlider on a form through its setters and made-up key and mouse events, then checks
 * where the knob stands, which position results and what was reported. The fixture's handler
 * appends each reported position to reports_, and SetRange empties that list so a test sees only
 * its own changes. Knob height depends on the font, so expected rows are worked out from KnobTop()
 * and Span() instead of being fixed numbers. Repeat steps are made by calling RepeatTimerTick()
 * directly, so no test waits for the timer.
 */
#include "drawing/Slider.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "tests/drawing/ControlEvents.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::Grab;
using test::Key;
using test::Move;
using test::Press;
using test::Release;

// A 50 x 200 slider on a form, recording what it reports.
class SliderTest : public testing::Test {
 protected:
  void SetUp() override {
    slider_ = new TSlider(&form_);
    slider_->OnSlideChange = [this](TSlider*, int position, TSlideMode mode) {
      EXPECT_EQ(mode, TSlideMode::smSet);
      reports_.push_back(position);
    };
  }
  // The bounds go first because SetPosition clamps to them. The list is cleared last, as setting
  // the position may itself report.
  void SetRange(int top, int bottom, int position) {
    slider_->SetPosTop(top);
    slider_->SetPosBottom(bottom);
    slider_->SetPosition(position);
    slider_->UpdateKnob(false);
    reports_.clear();
  }
  int KnobTop() const { return slider_->KnobRect().top; }
  int KnobHeight() const { return slider_->KnobRect().Height(); }
  // The rows the knob can travel: the height less the margin at both ends and the knob itself.
  int Span() const { return slider_->height() - 2 * slider_->DY() - KnobHeight(); }
  // A point dy rows below the knob's top edge, in the middle column of the 50 pixel width.
  QPoint OnKnob(int dy = 3) const { return {25, KnobTop() + dy}; }

  QWidget form_;
  TSlider* slider_ = nullptr;
  std::vector<int> reports_;
};

TEST_F(SliderTest, KnobTopFollowsTheBoundsInEitherOrder) {
  // Top bound 300 and bottom bound 20: the position equal to the top bound puts the knob at the
  // upper margin, whichever bound is larger.
  SetRange(300, 20, 300);
  const int height = KnobHeight();
  const int h = QFontMetrics(slider_->font()).height();
  EXPECT_GE(height, 2 * int(std::lround(0.6 * h)) - 1);  // fitted to the font
  EXPECT_EQ(KnobTop(), 2);
  slider_->SetPosition(20);
  EXPECT_EQ(KnobTop(), 2 + Span());
  EXPECT_EQ(slider_->KnobRect().left, 2);
  EXPECT_EQ(slider_->KnobRect().right, 48);

  SetRange(20, 300, 300);
  EXPECT_EQ(KnobTop(), 2 + Span());
  slider_->SetPosition(20);
  EXPECT_EQ(KnobTop(), 2);
  test::SaveForViewing(Grab(slider_), "slider_plain");
}

TEST_F(SliderTest, EqualBoundsPutTheKnobAboveTheTrackAndTakeEveryArrowKey) {
  SetRange(5, 5, 0);
  EXPECT_EQ(slider_->Position(), 5);
  // Without a range the knob sits one row above its usual top place of 2.
  EXPECT_EQ(KnobTop(), 2 - 1);
  // The keys count as handled although the value can't move, and nothing is reported.
  EXPECT_TRUE(Key(slider_, Qt::Key_Up));
  EXPECT_TRUE(Key(slider_, Qt::Key_Down));
  EXPECT_EQ(slider_->Position(), 5);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(SliderTest, ArrowKeysStepInsideTheRangeOnly) {
  SetRange(1, 10, 9);
  // Up adds 1 even though the larger values lie at the bottom here.
  EXPECT_TRUE(Key(slider_, Qt::Key_Up));
  EXPECT_EQ(slider_->Position(), 10);
  EXPECT_FALSE(Key(slider_, Qt::Key_Up));  // 11 is outside: passed on
  EXPECT_TRUE(Key(slider_, Qt::Key_Down));
  // The position is 9, with room on both sides, so Left is refused because it isn't a stepping key
  // and not because of a bound.
  EXPECT_FALSE(Key(slider_, Qt::Key_Left));
  EXPECT_EQ(reports_, (std::vector<int>{10, 9}));
  // 9 less 8 lands exactly on the bound 1 and is allowed; one more step would give 0 and is
  // refused without moving.
  EXPECT_TRUE(slider_->StepDown(8));
  EXPECT_FALSE(slider_->StepBy(-1));
  EXPECT_EQ(slider_->Position(), 1);
}

TEST_F(SliderTest, SettingClampsAndAnEqualValueReportsNothing) {
  SetRange(100, 0, 50);
  slider_->SetPosition(500);
  EXPECT_EQ(slider_->Position(), 100);
  slider_->SetPosition(-3);
  EXPECT_EQ(slider_->Position(), 0);
  // Repeats the current value, so the list below holds two entries and not three.
  slider_->SetPosition(0);
  EXPECT_EQ(reports_, (std::vector<int>{100, 0}));

  slider_->SetPosition(60);
  slider_->SetPosBottom(80);  // Position now outside the range, kept
  EXPECT_EQ(slider_->Position(), 60);
  EXPECT_EQ(reports_.size(), 3u);

  slider_->SetDX(40);  // at most Width div 3
  EXPECT_EQ(slider_->DX(), 16);
  slider_->SetDY(0);
  EXPECT_EQ(slider_->DY(), 1);
  // 1000 is cut to 100. The first read returns that and the next a smaller height, so another read
  // between the two checks would break the first of them.
  slider_->SetKnobHeight(1000);
  EXPECT_EQ(slider_->GetKnobHeight(), 100);
  EXPECT_LT(slider_->GetKnobHeight(), 100);  // refitted to the font after the read
}

TEST_F(SliderTest, TheCaptionSplitsIntoBottomAndTopLabels) {
  const int th = QFontMetrics(slider_->font()).height();
  struct Case {
    std::string caption, bottom, top;
    int trackTop, trackBottom;
  };
  // The text before the bar labels the bottom and the text after it the top. Each label takes one
  // text line from the track: with a line of 16, "slow|fast" leaves rows 16 to 184. A single space
  // still counts as a label, an empty caption does not.
  const Case cases[] = {{"slow|fast", "slow", "fast", th, 200 - th},
                        {"tempo", "tempo", "", 0, 200 - th},
                        {" ", " ", "", 0, 200 - th},
                        {"", "", "", 0, 200},
                        {"|up", "", "up", th, 200}};
  for (const Case& c : cases) {
    slider_->SetCaption(c.caption);
    slider_->SplitCaption();
    EXPECT_EQ(slider_->BottomLabel(), c.bottom) << c.caption;
    EXPECT_EQ(slider_->TopLabel(), c.top) << c.caption;
    EXPECT_NEAR(slider_->TrackTop(), c.trackTop, 1) << c.caption;  // bold or not
    EXPECT_NEAR(slider_->TrackBottom(), c.trackBottom, 1) << c.caption;
  }
}

TEST_F(SliderTest, KnobCaptionWithDecimalsOrFromTheOwner) {
  SetRange(0, 2000, 1234);
  slider_->SetDecimals(2);
  EXPECT_EQ(slider_->KnobText(), "12.34");
  slider_->SetPosition(5);
  EXPECT_EQ(slider_->KnobText(), ".5");
  // A value below one is written without a leading zero, and the sign stays in front of the point.
  SetRange(-10, 10, -5);
  slider_->SetDecimals(1);
  EXPECT_EQ(slider_->KnobText(), "-.5");
  slider_->SetDecimals(0);
  EXPECT_EQ(slider_->KnobText(), "-5");
  // The handler's result replaces the number: position -5 becomes "-10 bpm".
  slider_->OnWriteKnob = [](TSlider*, int position, std::string caption) {
    EXPECT_TRUE(caption.empty());
    return std::to_string(position * 2) + " bpm";
  };
  EXPECT_EQ(slider_->KnobText(), "-10 bpm");
}

TEST_F(SliderTest, ATagOf300HidesThePyramidButKeepsItsLineColours) {
  slider_->SetCaption("");
  // Keeps the knob clear of rows 40 and 190, where the colours are read.
  SetRange(150, 20, 150);  // knob at the top
  slider_->SetPyrami2(true);
  slider_->SetPyramidColor(0x00C000);
  const QImage shown = Grab(slider_);
  test::SaveForViewing(shown, "slider_pyramid");
  const int x = 25;                                               // the centre line's dark half
  EXPECT_EQ(test::PixelColor(shown, 10, 190), TColor(0x00C000));  // wide end of the pyramid
  EXPECT_EQ(test::PixelColor(shown, x, 40), DarkenColor(0x00C000, 30));
  EXPECT_EQ(test::PixelColor(shown, x + 1, 40), LightenColor(0x00C000, 30));

  slider_->Tag = 300;
  const QImage hidden = Grab(slider_);
  // The wide end now shows the background, while the centre line still takes its two shades from
  // the pyramid's colour.
  EXPECT_EQ(test::PixelColor(hidden, 10, 190), slider_->BgColor());
  EXPECT_EQ(test::PixelColor(hidden, x, 40), DarkenColor(0x00C000, 30));
  EXPECT_EQ(test::PixelColor(hidden, 0, 0), DarkenColor(slider_->BgColor(), 40));

  TSlider orphan;  // not on a form: nothing drawn, font size 10
  EXPECT_EQ(orphan.GetFontSize(), 10);
  // Without a form the new size doesn't take hold, so the next read gives 10 again.
  orphan.SetFontSize(20);
  EXPECT_EQ(orphan.GetFontSize(), 10);
}

TEST_F(SliderTest, TheTrackRepeatsTowardsThePressedRowAndStopsOnTheKnob) {
  SetRange(0, 100, 0);  // values grow downward, knob at the top
  Press(slider_, {25, 190}, Qt::RightButton);
  EXPECT_FALSE(slider_->Repeating());
  // The timer is made only once a repeat starts, so a right press on the track leaves it null.
  EXPECT_EQ(slider_->RepeatTimer(), nullptr);
  EXPECT_TRUE(reports_.empty());

  Press(slider_, {25, 150});
  EXPECT_TRUE(slider_->Repeating());
  EXPECT_EQ(reports_, std::vector<int>{1});  // one step at once
  ASSERT_NE(slider_->RepeatTimer(), nullptr);
  // The first wait is 500 ms, and the first tick shortens it to 100 ms for those that follow.
  EXPECT_EQ(slider_->RepeatTimer()->interval(), 500);
  EXPECT_TRUE(slider_->RepeatTimer()->isActive());
  slider_->RepeatTimerTick();
  EXPECT_EQ(slider_->RepeatTimer()->interval(), 100);
  EXPECT_EQ(slider_->Position(), 2);
  // 200 ticks could cross the whole range of 100, so a stop short of the end shows that the knob
  // halted on the pressed row.
  for (int i = 0; i < 200; ++i) slider_->RepeatTimerTick();
  EXPECT_LE(KnobTop(), 150);
  EXPECT_GE(KnobTop() + KnobHeight(), 150);
  const int stopped = slider_->Position();
  EXPECT_LT(stopped, 100);
  Move(slider_, {25, 10});  // the target follows the pointer
  slider_->RepeatTimerTick();
  EXPECT_EQ(slider_->Position(), stopped - 1);
  Release(slider_, {25, 10});
  EXPECT_FALSE(slider_->Repeating());
  EXPECT_FALSE(slider_->RepeatTimer()->isActive());
}

TEST_F(SliderTest, APlainDragFollowsThePointerAndAFineOneHalvesIt) {
  SetRange(0, 1000, 0);
  Press(slider_, OnKnob());
  EXPECT_TRUE(slider_->Dragging());
  EXPECT_FALSE(slider_->FineDrag());
  Move(slider_, OnKnob());  // the first move reports even without a change
  EXPECT_EQ(reports_, std::vector<int>{0});
  const int top = KnobTop();
  // 3 is the grab offset from the press, so the pointer has moved 20 rows and the knob must follow
  // by the same 20.
  Move(slider_, {25, top + 3 + 20});
  EXPECT_EQ(KnobTop(), top + 20);
  // 20 rows out of Span() give the same share of the range of 1000.
  EXPECT_EQ(slider_->Position(), MulDiv(1000, 20, Span()));
  Release(slider_, {25, top + 23});
  EXPECT_FALSE(slider_->Dragging());

  const int start = KnobTop();
  Press(slider_, OnKnob(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(slider_->FineDrag());
  Move(slider_, {25, start + 3 + 20}, Qt::LeftButton, Qt::ShiftModifier);
  // With Shift held, 20 pointer rows move the knob by 10.
  EXPECT_EQ(KnobTop(), start + 10);
  Release(slider_, {25, start + 23});

  Press(slider_, OnKnob(), Qt::RightButton);  // any button drags the knob
  EXPECT_TRUE(slider_->Dragging());
  // Far below the slider, so the knob stops at the end of its travel with the bottom bound as its
  // value.
  Move(slider_, {25, 1000}, Qt::RightButton);
  EXPECT_EQ(KnobTop(), 2 + Span());
  EXPECT_EQ(slider_->Position(), 1000);
  Release(slider_, {25, 1000}, Qt::RightButton);
}

TEST_F(SliderTest, UpwardValuesAndSnappingDrag) {
  SetRange(10, 0, 10);  // values grow upward; knob at the top
  slider_->SetSmooth(false);
  Press(slider_, OnKnob());
  // Half the travel plus two rows. Without smooth dragging the extra rows are dropped and the knob
  // rests where 5 belongs.
  Move(slider_, {25, KnobTop() + 3 + Span() / 2 + 2});
  EXPECT_EQ(slider_->Position(), 5);
  EXPECT_EQ(KnobTop(), 2 + MulDiv(Span(), 5, 10));  // snapped to the value's place
  Release(slider_, {25, 100});
}

TEST_F(SliderTest, ADragWithoutTravelStaysInTheRange) {
  SetRange(20, 80, 50);
  // Exactly the margins plus the knob, which leaves no travel to turn pointer rows into values.
  slider_->resize(50, 2 * slider_->DY() + KnobHeight());
  slider_->UpdateKnob(false);
  ASSERT_EQ(Span(), 0);
  Press(slider_, OnKnob(2));
  Move(slider_, OnKnob(5));
  // Without at least one report the loop below would check nothing.
  ASSERT_FALSE(reports_.empty());
  for (int p : reports_) {
    EXPECT_GE(p, 20);
    EXPECT_LE(p, 80);
  }
  EXPECT_GE(slider_->Position(), 20);
  EXPECT_LE(slider_->Position(), 80);
}

TEST_F(SliderTest, AThrowingHandlerIsLoggedAndTheSliderGoesOn) {
  const fs::path folder = test::TestHome() / "slider_logs";
  fs::create_directories(folder);
  QObject owner;
  StartDebugMonitor(&owner, (folder / "debug_logs.txt").string(),
                    (folder / "debug_watches.txt").string());
  // Runs while the recording handler is still in place; the throwing one is set afterwards, so
  // only the calls below raise.
  SetRange(0, 100, 0);
  slider_->OnSlideChange = [](TSlider*, int, TSlideMode) {
    throw std::runtime_error("handler broke");
  };
  slider_->SetPosition(40);
  EXPECT_EQ(slider_->Position(), 40);
  Press(slider_, {25, 190});  // the repeat steps through the same handler
  slider_->RepeatTimerTick();
  // 40 plus one step from the press and one from the tick: the exception neither undoes a step nor
  // ends the repeat.
  EXPECT_EQ(slider_->Position(), 42);
  Release(slider_, {25, 190});
  const std::string log = LoadFileText((folder / "debug_logs.txt").string());
  EXPECT_NE(log.find("EXCEPTION: TSlider.DoSlideChange 9: handler broke"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace orv
