/*
 * Tests the number and note spinners, first by direct calls on spinners that are not shown, then
 * with mouse and key events in a real window. Each step starts from the current number, takes its
 * size from the key state, and is clamped or looped at the ends of the range. The text is built
 * from the number afterwards, with decimals, padding and caption applied.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "drawing/NumberSpinner.h"
#include "foundation/SpinnerRegistry.h"
#include "tests/drawing/ListTestSupport.h"

namespace orv {
namespace {

TEST(NumberSpinner, LoopsAndClampsAtTheEndsOfItsRange) {
  TNumberSpinner s;
  s.SetNumberMin(0);
  s.SetNumberMax(4);
  s.SetNumber(4);
  s.Increment(0);
  EXPECT_EQ(s.Number(), 4);
  // Without Loop the step up was held at 4; with it, the same step goes on to the minimum.
  s.Loop = true;
  s.Increment(0);
  EXPECT_EQ(s.Number(), 0);
  EXPECT_EQ(s.LastInc(), 1);
  s.Decrement(0);
  EXPECT_EQ(s.Number(), 4);
  EXPECT_EQ(s.LastInc(), -1);

  s.Loop = false;
  s.SetNumberMax(100);
  s.SetNumber(95);
  // 95 + 10 would be 105, so the maximum cuts the step short.
  s.Increment(1);  // Shift: IncrementPage 10
  EXPECT_EQ(s.Number(), 100);
  s.Decrement(3);  // Ctrl+Shift: IncrementPage3 30
  EXPECT_EQ(s.Number(), 70);
}

TEST(NumberSpinner, AnUnsetRangeDoesNotConstrain) {
  TNumberSpinner s;
  s.SetNumber(0);
  s.Decrement(2);
  EXPECT_EQ(s.Number(), -20);
  int changes = 0;
  s.OnChange = [&](QObject*) { ++changes; };
  s.SetNumberMin(0);
  s.SetNumberMax(10);
  // Setting the range moved -20 up to 0 without calling OnChange.
  EXPECT_EQ(s.Number(), 0);
  EXPECT_EQ(changes, 0);
  // SetNumber reports a change even when the number stays the same.
  s.SetNumber(0);
  EXPECT_EQ(changes, 1);
}

TEST(NumberSpinner, NumberTexts) {
  // comma counts the decimals, and padding is a least width that includes sign and point: -7 with
  // 1 and 5 gives " -0.7". Longer text is not cut, and zero gets a plus as well.
  struct Case {
    int number, comma, padding;
    bool plus;
    const char* text;
  } cases[] = {
      {5, 2, 0, false, "0.05"},    {-1234, 2, 0, false, "-12.34"}, {0, 0, 0, true, "+0"},
      {0, 2, 0, true, "+0.00"},    {7, 0, 3, false, "  7"},        {-7, 1, 5, false, " -0.7"},
      {1234, 0, 2, false, "1234"},
  };
  TNumberSpinner s;
  for (const Case& c : cases) {
    s.SetComma(c.comma);
    s.SetNumberPadding(c.padding);
    s.SetPlusIfPositive(c.plus);
    s.SetNumber(c.number);
    EXPECT_EQ(s.GetNumberText(), c.text) << c.number;
  }
}

TEST(NumberSpinner, CaptionTemplateAndPlural) {
  TNumberSpinner s;
  // {1} stands for the number, and the letters in double brackets stay unless the number is 1, so
  // 0 takes the plural.
  s.SetCaption("{1} loop((s))");
  s.SetNumber(1);
  EXPECT_EQ(s.GetCaptionText(), "1 loop");
  s.SetNumber(0);
  EXPECT_EQ(s.GetCaptionText(), "0 loops");
  s.SetCaption("{1} cue beat((S))");
  s.SetNumber(2);
  EXPECT_EQ(s.GetCaptionText(), "2 cue beatS");
  s.SetCaption("Margin {1}%");
  s.SetNumber(12);
  EXPECT_EQ(s.GetCaptionText(), "Margin 12%");
  // Without {1} the caption is ignored here and the number alone is the text.
  s.SetCaption("No number");
  EXPECT_EQ(s.GetCaptionText(), "12");
  // The hook receives the finished text and may change it in place.
  s.OnCustomWrite = [](QObject*, std::string& text) { text = "[" + text + "]"; };
  EXPECT_EQ(s.GetCaptionText(), "[12]");
}

TEST(NumberSpinner, JoinsAndLeavesTheSpinnerList) {
  // Compared with the earlier count, so spinners registered elsewhere do not matter.
  int before = RegisteredSpinnerCount();
  {
    TNumberSpinner s;
    EXPECT_EQ(RegisteredSpinnerCount(), before + 1);
  }
  EXPECT_EQ(RegisteredSpinnerCount(), before);
}

TEST(NoteSpinner, SpellsByStepDirectionAndStaysAboveZero) {
  TNoteSpinner s;
  s.SetNote12(60);
  // A step up spells black keys with sharps and a step down with flats, so 60 + 1 is C# and 62 - 1
  // below is Db.
  s.Increment(0);
  EXPECT_EQ(s.GetNumberText(), "C#");
  EXPECT_TRUE(s.Sharp());
  s.SetNote12(62);
  s.Decrement(2);  // the note spinner steps by IncSize whatever the keys
  EXPECT_EQ(s.Note12(), 61);
  EXPECT_EQ(s.GetNumberText(), "Db");
  EXPECT_FALSE(s.Sharp());

  s.SetShowOctave(true);
  // 60 is in octave 4, and the offset of 1 shows it as 5.
  s.SetOctaveOffset(1);
  s.SetNote12(60);
  EXPECT_EQ(s.GetNumberText(), "C5");
  s.SetNoteType(TNoteType::ntDoReMi);
  EXPECT_EQ(s.GetNumberText(), "Do5");

  s.SetShowOctave(false);
  s.SetNote12(0);
  // No range was set, yet the note stops at 0.
  s.Decrement(0);
  EXPECT_EQ(s.Note12(), 0);
  EXPECT_EQ(s.GetNumberText(), "Do");
}

class SpinnerWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 120);
    spinner_ = new TNumberSpinner(&window_);
    spinner_->setGeometry(10, 10, 160, 24);
    spinner_->SetNumberMin(0);
    spinner_->SetNumberMax(100);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // A widget has no window handle until its native window exists, so this is read after show.
    handle_ = window_.windowHandle();
  }
  // Events are sent to the window, so the centre is given in window coordinates.
  QPoint Centre(QWidget* w) const { return w->mapTo(&window_, w->rect().center()); }

  QWidget window_;
  TNumberSpinner* spinner_ = nullptr;
  QWindow* handle_ = nullptr;
};

TEST_F(SpinnerWindowTest, ButtonsStepAndShiftStepsByAPage) {
  int changes = 0;
  spinner_->OnChange = [&](QObject*) { ++changes; };
  spinner_->SetNumber(95);
  // SetNumber above also called OnChange; from here only the two clicks count.
  changes = 0;
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, Centre(spinner_->MinusButton()));
  EXPECT_EQ(spinner_->Number(), 94);
  QTest::keyPress(handle_, Qt::Key_Shift, Qt::ShiftModifier);
  // 94 + 10 is clamped to 100.
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::ShiftModifier, Centre(spinner_->PlusButton()));
  QTest::keyRelease(handle_, Qt::Key_Shift, Qt::NoModifier);
  EXPECT_EQ(spinner_->Number(), 100);
  EXPECT_EQ(changes, 2);
}

TEST_F(SpinnerWindowTest, TheCheckBoxSwitchesTheSpinnerOff) {
  spinner_->SetCanDisable(true);
  int changes = 0;
  spinner_->OnChange = [&](QObject*) { ++changes; };
  QTest::qWait(1);
  spinner_->repaint();
  // Read after the repaint, so the spinner has been painted once with its check box on.
  TRect box = spinner_->CheckRect();
  ASSERT_GT(box.Width(), 0);
  QPoint inBox =
      spinner_->mapTo(&window_, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, inBox);
  EXPECT_TRUE(spinner_->Disabled());
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(spinner_->PlusButton()->isEnabled());
  EXPECT_FALSE(spinner_->MinusButton()->isEnabled());
  EXPECT_EQ(spinner_->FontColor, 0x808080u);
  // The same spot switches the spinner on again, which counts as a second change.
  QTest::mouseClick(handle_, Qt::LeftButton, Qt::NoModifier, inBox);
  EXPECT_FALSE(spinner_->Disabled());
  EXPECT_TRUE(spinner_->PlusButton()->isEnabled());
  EXPECT_EQ(changes, 2);
}

TEST_F(SpinnerWindowTest, AHeldButtonRepeatsAfterTheDelay) {
  EXPECT_EQ(spinner_->PlusButton()->autoRepeatDelay(), 500);
  EXPECT_EQ(spinner_->PlusButton()->autoRepeatInterval(), 150);
  spinner_->SetNumber(0);
  QPoint plus = Centre(spinner_->PlusButton());
  QTest::mousePress(handle_, Qt::LeftButton, Qt::NoModifier, plus);
  QTest::qWait(300);  // a timer never fires early: nothing before 500 ms
  EXPECT_EQ(spinner_->Number(), 0);
  // Two steps take at least the delay and one interval, 500 + 150 ms; the long limit allows for a
  // slow machine.
  QTRY_VERIFY_WITH_TIMEOUT(spinner_->Number() >= 2, 5000);
  QTest::mouseRelease(handle_, Qt::LeftButton, Qt::NoModifier, plus);
  int held = spinner_->Number();
  QTest::qWait(400);
  EXPECT_LE(spinner_->Number(), held + 1);  // the release may add its own click
  int after = spinner_->Number();
  // 400 ms covers more than two repeat intervals, so a button still repeating would change the
  // number.
  QTest::qWait(400);
  EXPECT_EQ(spinner_->Number(), after);
}

}  // namespace
}  // namespace orv

#include <QImage>
#include <QPainter>

#include "drawing/SvgGlyph.h"

namespace orv {
namespace {

TEST(SvgGlyph, DrawsTheRecolouredPictureCentredInItsRect) {
  QImage image(60, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                          R"(<rect width="10" height="10" fill="#000000"/></svg>)";
  {
    QPainter p(&image);
    // The picture is square, so it is drawn 40 by 40 at x 10 to 50, though the whole rect is
    // returned. Its black fill turns into 0x0000FF, which is red because TColor has red in the low
    // byte.
    EXPECT_EQ(DrawSvgGlyph(svg, p, {0, 0, 60, 40}, clDefault, 0x0000FF), (TRect{0, 0, 60, 40}));
    // If any of these three calls drew something, its black would cover the red square.
    DrawSvgGlyph(" <svg/>", p, {0, 0, 60, 40}, clBlack, clBlack);  // not the SVG itself
    DrawSvgGlyph("", p, {0, 0, 60, 40}, clBlack, clBlack);
    DrawSvgGlyph("<svg broken", p, {0, 0, 60, 40}, clBlack, clBlack);
  }
  EXPECT_EQ(image.pixelColor(30, 20), QColor(255, 0, 0));
  // Two pixels in from the square's corner at (10, 0), so the picture fills the full height.
  EXPECT_EQ(image.pixelColor(12, 2), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 20), QColor(255, 255, 255));  // beside the centred square
  EXPECT_EQ(image.pixelColor(55, 20), QColor(255, 255, 255));
}

}  // namespace
}  // namespace orv
