/*
 * Checks the piano-style view that a neck shows for wind, voice and keyboard instruments. Each
 * fixture test loads an instrument with a note range into the neck, sends mouse events straight to
 * the view, and then reads the records the neck's callbacks collected or the pixels of the view's
 * back buffer. Because the buffer is read directly, the view has to be rendered after a change
 * before its pixels are compared. The label test needs no widget and calls a static function.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/MarkInfo.h"
#include "instruments/VirtualKeyboard.h"

namespace orv {
namespace {

// A neck on a host window that hands a keyboard-like instrument to its
// keyboard view; the neck's note and hover records are collected.
class KeyboardViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 130);
    // The host is the neck's Qt parent and deletes it, so neck_ is a plain pointer that must not
    // be deleted here.
    neck_ = new TAxe(host_.get());
    neck_->setGeometry(0, 0, 900, 130);
    neck_->SetCursorStyle(2);
    neck_->OnNote = [this](TKroAxe*, TAxeNoteInfoRec r) { notes_.push_back(r); };
    neck_->OnRawEvent = [this](TKroAxe*, TAxeNoteInfoRec r) { hovers_.push_back(r); };
    host_->show();
  }
  // Adds a further instrument to the file on each call and gives it to the neck. The view is
  // fetched from the neck after loading and rendered once, so pixels can be read straight away.
  TVirtualKeyboard* Load(const std::string& type, int low, int high, int offset) {
    auto* instrument = dynamic_cast<TOrvInstrument*>(file_.AddChild(type));
    instrument->FindPath("Name")->SetText("Alto " + type);
    instrument->FindPath("Setup > Type")->SetText(type);
    instrument->FindPath("Tunings > Tuning > MidiMin")->SetAsInteger(low);
    instrument->FindPath("Tunings > Tuning > MidiMax")->SetAsInteger(high);
    instrument->FindPath("Tunings > Tuning > Offset")->SetAsInteger(offset);
    neck_->LoadInstrument(instrument);
    TVirtualKeyboard* keyboard = neck_->Keyboard();
    keyboard->Render();
    return keyboard;
  }
  // The middle of the part of a white key below the black keys.
  static QPoint Lower(TVirtualKeyboard* kb, int note) {
    const QRect r = kb->KeyRect(note);
    return QPoint(r.center().x(), r.bottom() - 4);
  }
  static void Send(TVirtualKeyboard* kb, QEvent::Type type, QPoint p) {
    // Qt passes the button that caused the event apart from the buttons still held. A move has no
    // causing button, and a release no longer counts its own button as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, kb->mapToGlobal(p), button,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the records are there when Send returns.
    QApplication::sendEvent(kb, &e);
  }
  static QColor Pixel(TVirtualKeyboard* kb, QPoint p) { return kb->BackBuffer.pixelColor(p); }

  // Members are destroyed in reverse order, so the host and its neck go before the instruments and
  // the clock they use.
  ManualClock clock_;
  ScopedClock scoped_{clock_};
  TOrvInstruments file_;
  std::unique_ptr<QWidget> host_;
  TAxe* neck_ = nullptr;
  std::vector<TAxeNoteInfoRec> notes_;
  std::vector<TAxeNoteInfoRec> hovers_;
};

TEST_F(KeyboardViewTest, WindRangeIsDrawnOutOfRangeAndIgnoresTheMouseThere) {
  TVirtualKeyboard* kb = Load("Wind", 40, 84, -2);
  EXPECT_EQ(kb->geometry(), neck_->geometry());
  const QColor out_white(240, 240, 240);
  const QColor out_black(224, 224, 224);
  struct TCase {
    int note;
    QColor fill;
  };
  // The range limits 40 and 84 belong to the range, while 39 and 85 are already grey. Each colour
  // is checked twice, as KeyFill gives it and as it was drawn.
  for (const TCase& c :
       {TCase{21, out_white}, TCase{30, out_black}, TCase{39, out_black}, TCase{38, out_white},
        TCase{40, QColor(255, 255, 255)}, TCase{61, QColor(0, 0, 0)},
        TCase{84, QColor(255, 255, 255)}, TCase{85, out_black}, TCase{108, out_white}}) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(kb->KeyFill(c.note), c.fill);
    const QRect r = kb->KeyRect(c.note);
    EXPECT_EQ(Pixel(kb, QPoint(r.center().x(), r.bottom() - 3)), c.fill);
  }
  // The dark-red strip over the keys, the caption on light grey.
  EXPECT_EQ(Pixel(kb, QPoint(kb->KeyRect(21).left() + 1, 1)), QColor(139, 0, 0));
  const int centre = (kb->KeyRect(21).left() + kb->KeyRect(108).right()) / 2;
  // Counts background pixels in a band 120 wide instead of comparing single points, as the letters
  // cover some of them and their shape depends on the font.
  int caption = 0;
  for (int y = 3; y < 25; ++y)
    for (int x = centre - 60; x < centre + 60; ++x)
      caption += Pixel(kb, QPoint(x, y)) == QColor(245, 245, 245) ? 1 : 0;
  EXPECT_GT(caption, 40);

  Send(kb, QEvent::MouseMove, Lower(kb, 38));
  Send(kb, QEvent::MouseButtonPress, Lower(kb, 38));
  EXPECT_EQ(kb->HoverKey(), -1);
  EXPECT_TRUE(notes_.empty());
  for (const TAxeNoteInfoRec& r : hovers_) EXPECT_NE(r.Fret, 38);

  // Drops whatever the moves outside the range sent, so the next count is exact.
  hovers_.clear();
  Send(kb, QEvent::MouseMove, Lower(kb, 64));
  ASSERT_EQ(hovers_.size(), 1u);
  EXPECT_EQ(hovers_[0].EventCode, acsMouseOver);
  EXPECT_EQ(hovers_[0].Fret, 64);
  // Fret and Note carry the key itself, and the offset enters the sounding note alone: 64 - 2 =
  // 62.
  EXPECT_EQ(hovers_[0].SoundingNote, 62);
  EXPECT_TRUE(hovers_[0].BelowString);
  Send(kb, QEvent::MouseButtonPress, Lower(kb, 64));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].EventCode, acsMouseLeft);
  // A key is reported as string 1 with its MIDI number as the fret.
  EXPECT_EQ(notes_[0].String, 1);
  EXPECT_EQ(notes_[0].Fret, 64);
  EXPECT_EQ(notes_[0].Note, 64);
  EXPECT_EQ(notes_[0].TranspositionOffset, -2);
  EXPECT_EQ(notes_[0].SoundingNote, 62);
  EXPECT_EQ(notes_[0].TimeStamp, clock_.TickMs());
  Send(kb, QEvent::MouseButtonRelease, Lower(kb, 64));
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[1].EventCode, acsMouseOff);
  EXPECT_EQ(notes_[1].Fret, 64);

  // Cursor style 0 forwards no hovers and no clicks.
  neck_->SetCursorStyle(0);
  Send(kb, QEvent::MouseMove, Lower(kb, 67));
  Send(kb, QEvent::MouseButtonPress, Lower(kb, 67));
  EXPECT_EQ(hovers_.size(), 1u);
  EXPECT_EQ(notes_.size(), 2u);
}

TEST_F(KeyboardViewTest, BoundsFollowTheTuningAndAKeyboardHasEveryKey) {
  TVirtualKeyboard* kb = Load("Voice", 15, 84, 0);
  // A tuning may start lower than the piano: 15 is raised to 21, the lowest key, while 84 is kept.
  EXPECT_EQ(kb->LowBound(), 21);
  EXPECT_EQ(kb->HighBound(), 84);
  // For this type the tuning's 40 to 60 is ignored and the view runs from 21 to 108.
  kb = Load("Keyboard", 40, 60, 0);
  EXPECT_EQ(kb->LowBound(), 21);
  EXPECT_EQ(kb->HighBound(), 108);
  EXPECT_EQ(kb->KeyFill(21), QColor(255, 255, 255));
  EXPECT_EQ(kb->KeyFill(108), QColor(255, 255, 255));
  // Key areas inside the margins; odd mark squares.
  EXPECT_EQ(kb->KeyArea(), QRect(QPoint(3, 3), QPoint(898, 126)));
  // An odd width gives each square a true middle column.
  for (int note = 21; note <= 108; ++note) EXPECT_EQ(kb->MarkRect(note).width() % 2, 1) << note;
}

TEST_F(KeyboardViewTest, MiddleCDotHoverColourAndMarks) {
  TVirtualKeyboard* kb = Load("Keyboard", 0, 0, 0);
  const QRect c = kb->KeyRect(60);
  // The dot is sampled three rows above the point that Lower gives, so one key can be tested for
  // both the dot and its fill.
  const QPoint dot(c.left() + c.width() / 2, c.top() + c.height() - 8);
  EXPECT_EQ(Pixel(kb, dot), QColor(0, 0, 0));

  Send(kb, QEvent::MouseMove, Lower(kb, 62));
  EXPECT_EQ(kb->HoverKey(), 62);
  Send(kb, QEvent::MouseMove, Lower(kb, 60));
  EXPECT_EQ(kb->HoverKey(), 60);
  // The hover colour is read from the buffer, so the view is drawn again first.
  kb->Render();
  EXPECT_EQ(kb->KeyFill(60), kb->Color2);
  EXPECT_EQ(Pixel(kb, Lower(kb, 60)), kb->Color2);
  EXPECT_EQ(Pixel(kb, dot), QColor(0, 0, 0));

  // Moving down sent flats, moving up sharps; leaving ends the hover.
  ASSERT_EQ(hovers_.size(), 2u);
  // The first move comes from no key at all and counts as moving up.
  EXPECT_TRUE(hovers_[0].PreferSharps);
  EXPECT_FALSE(hovers_[1].PreferSharps);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(kb, &leave);
  EXPECT_EQ(kb->HoverKey(), -1);
  ASSERT_EQ(hovers_.size(), 3u);
  // The record that ends a hover has fret 0.
  EXPECT_EQ(hovers_[2].Fret, 0);

  // A yellow mark from the neck's mark text sits on its key.
  neck_->SetMarks("P1.64FcDy");
  kb->Render();
  const QRect m = kb->MarkRect(64);
  const QPoint point(m.left() + m.width() / 2, m.top() + m.height() - 15);
  // Looks at 11 by 11 pixels and counts pure yellow only, so blended edges add nothing.
  int yellow = 0;
  for (int y = point.y() - 5; y <= point.y() + 5; ++y)
    for (int x = point.x() - 5; x <= point.x() + 5; ++x)
      yellow += Pixel(kb, QPoint(x, y)) == QColor(255, 255, 0) ? 1 : 0;
  EXPECT_GT(yellow, 10);
  // From here on a picture is written and nothing is compared. The folder is made first because
  // saving an image does not create it.
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  neck_->SetMarks("P1.60P1.64P1.67FcDr");
  kb->Render();
  kb->BackBuffer.save(QString(ORV_TEST_OUTPUT_DIR) + "/keyboard_view_marks.png");
}

TEST(KeyboardViewLabels, NamingChoosesTheSystemAndTheAccidental) {
  struct TCase {
    int naming;
    int accidental;
    int note;
    std::string label;
  };
  // Accidental -1 asks for flats and 1 for sharps. With 0 the naming decides: note 70 is Bb under
  // naming 3 but A# under naming 12. Degrees count from C, so 64 is iii and 67 is V.
  for (const TCase& c :
       {TCase{6, -1, 70, "Bb"}, TCase{3, 1, 70, "A#"}, TCase{3, 0, 70, "Bb"}, TCase{0, 0, 70, ""},
        TCase{2, 0, 60, ""}, TCase{4, 0, 62, "Re"}, TCase{7, 0, 71, "Ti"}, TCase{11, 0, 64, "iii"},
        TCase{9, 0, 67, "V"}, TCase{12, 0, 70, "A#"}, TCase{12, -1, 70, "Bb"}}) {
    TMarkCell cell;
    cell.Kind = 3;
    cell.Naming = c.naming;
    cell.Accidental = c.accidental;
    EXPECT_EQ(TVirtualKeyboard::MarkLabel(cell, c.note), c.label) << c.naming << " " << c.note;
  }
  TMarkCell own;
  // Naming 1 returns the cell's own label, whatever the note.
  own.Naming = 1;
  own.Label = "x7";
  EXPECT_EQ(TVirtualKeyboard::MarkLabel(own, 60), "x7");
}

}  // namespace
}  // namespace orv
