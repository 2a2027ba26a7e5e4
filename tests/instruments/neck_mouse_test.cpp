/*
 * Checks what a neck reports when the mouse moves over it, presses, releases and leaves. A move
 * finds the string and fret and stores them as the hover; a press then reports that stored note,
 * and the release repeats it. Tests therefore move before they press, and they count records to
 * show that nothing is sent twice. Events go directly to the neck, with a manual clock behind the
 * time stamps, so only the last test touches the real cursor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "drawing/MouseLeave.h"
#include "foundation/Clock.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringsMetrics.h"

namespace orv {
namespace {

// A guitar neck (strings 64, 59, 55, 50, 45, 40) on a shown host window; its
// note and hover records are collected.
class NeckMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->setGeometry(100, 100, 600, 140);
    neck_ = new TAxe(host_.get());
    neck_->setGeometry(0, 0, 600, 140);
    neck_->OnNote = [this](TKroAxe*, TAxeNoteInfoRec r) { notes_.push_back(r); };
    neck_->OnRawEvent = [this](TKroAxe*, TAxeNoteInfoRec r) { hovers_.push_back(r); };
    host_->show();
  }
  void LoadGuitar() {
    auto* g = dynamic_cast<TOrvInstrument*>(file_.AddChild("Guitar"));
    g->LoadDefault(22);
    neck_->LoadInstrument(g);
    // At asks the neck for pixel positions, so the geometry must be up to date before a test uses
    // it.
    neck_->UpdateGeometry();
  }
  QPoint At(int string_no, int fret) const {
    return QPoint(neck_->NoteX(fret), neck_->GetStringY(string_no, fret));
  }
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    const bool moving = type == QEvent::MouseMove;
    // Shift is set on every event, which lets the tests tell records that carry the modifiers from
    // those that do not.
    QMouseEvent e(type, p, neck_->mapToGlobal(p), moving ? Qt::NoButton : button,
                  type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(neck_, &e);
  }

  ManualClock clock_;
  // Declared after the clock it refers to, so it is destroyed first.
  ScopedClock scoped_{clock_};
  TOrvInstruments file_;
  std::unique_ptr<QWidget> host_;
  TAxe* neck_ = nullptr;
  std::vector<TAxeNoteInfoRec> notes_;
  std::vector<TAxeNoteInfoRec> hovers_;
};

TEST_F(NeckMouseTest, CursorStyleZeroReportsOnlyReleases) {
  LoadGuitar();
  neck_->SetCursorStyle(0);
  Send(QEvent::MouseMove, At(3, 5));
  Send(QEvent::MouseButtonPress, At(3, 5));
  EXPECT_TRUE(hovers_.empty());
  EXPECT_TRUE(notes_.empty());
  // The release is reported even though the press before it was not, so a sounding note can still
  // be ended after the cursor style changes.
  Send(QEvent::MouseButtonRelease, At(3, 5));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].EventCode, acsMouseOff);
}

TEST_F(NeckMouseTest, HoverMovesSendOneRecordEachWithTheirDirection) {
  LoadGuitar();
  neck_->SetCursorStyle(2);
  Send(QEvent::MouseMove, At(3, 3));
  // Two pixels further is still the same string and fret, so no second record is sent.
  Send(QEvent::MouseMove, At(3, 3) + QPoint(2, 0));
  ASSERT_EQ(hovers_.size(), 1u);
  EXPECT_EQ(neck_->HoverString, 3);
  EXPECT_EQ(neck_->HoverFret, 3);
  EXPECT_EQ(neck_->HoverBox.center(), QPoint(neck_->NoteX(3), neck_->GetStringY(3, 0)));
  EXPECT_EQ(neck_->HoverBox.width(), 21);
  hovers_.clear();

  Send(QEvent::MouseMove, At(3, 5));
  ASSERT_EQ(hovers_.size(), 1u);
  // This refers into the vector, and the next record may move its storage, so it is read only
  // before the next Send.
  const TAxeNoteInfoRec& up = hovers_[0];
  EXPECT_EQ(up.EventCode, acsMouseOver);
  // Fret 3 to fret 5 is two semitones up, and going up prefers sharps.
  EXPECT_EQ(neck_->LastPitchStep, 2);
  EXPECT_TRUE(up.PreferSharps);
  EXPECT_EQ(up.String, 3);
  EXPECT_EQ(up.Fret, 5);
  EXPECT_EQ(up.Note, 60);
  EXPECT_EQ(up.Note2, 60);
  EXPECT_EQ(up.SoundingNote, 60);
  // A hover record leaves time, button and modifiers empty, although the event itself carried
  // Shift.
  EXPECT_EQ(up.TimeStamp, 0);
  EXPECT_EQ(up.MouseButton, 0);
  EXPECT_EQ(up.Shift, Qt::KeyboardModifiers());

  Send(QEvent::MouseMove, At(3, 3));
  ASSERT_EQ(hovers_.size(), 2u);
  const TAxeNoteInfoRec& down = hovers_[1];
  EXPECT_EQ(neck_->LastPitchStep, -2);
  EXPECT_FALSE(down.PreferSharps);
  EXPECT_EQ(down.Note, 58);
  // Steps count from C as 0, so 6 is B, and lowered by one it is B flat: 55 + 3 = 58.
  EXPECT_EQ(down.DiatonicStep, 6);
  EXPECT_EQ(down.Alteration, -1);

  // Above and below the string's centre line.
  const int centre = neck_->Strings().At(4)->Center;
  Send(QEvent::MouseMove, QPoint(neck_->NoteX(7), centre - 1));
  // The centre row itself counts as below. The fret changes as well, so this move is sure to send
  // its own record.
  Send(QEvent::MouseMove, QPoint(neck_->NoteX(8), centre));
  ASSERT_EQ(hovers_.size(), 4u);
  EXPECT_FALSE(hovers_[2].BelowString);
  EXPECT_TRUE(hovers_[3].BelowString);

  // Off the strings the hover ends with one record for string 0.
  Send(QEvent::MouseMove, QPoint(300, -30));
  Send(QEvent::MouseMove, QPoint(310, -30));
  ASSERT_EQ(hovers_.size(), 5u);
  EXPECT_EQ(hovers_[4].String, 0);
  EXPECT_EQ(hovers_[4].EventCode, acsMouseOver);
  EXPECT_EQ(neck_->HoverString, -1);
}

TEST_F(NeckMouseTest, PressesReportTheHoveredNoteAndReleasesKeepIt) {
  LoadGuitar();
  neck_->SetCursorStyle(2);
  // Without a hovered string a press reports nothing.
  Send(QEvent::MouseButtonPress, At(2, 3));
  EXPECT_TRUE(notes_.empty());

  // Ten pixels from the left edge is the open string, fret 0.
  const QPoint nut_side(10, neck_->GetStringY(2, 0));
  Send(QEvent::MouseMove, nut_side);
  // The clock moves on between hover and press, so the checks can show that the press sets the
  // time stamp and starts HoverStart anew.
  clock_.Advance(40);
  Send(QEvent::MouseButtonPress, nut_side, Qt::RightButton);
  ASSERT_EQ(notes_.size(), 1u);
  // Copied rather than referred to, so it stays valid when the release is added.
  const TAxeNoteInfoRec press = notes_[0];
  EXPECT_EQ(press.EventCode, acsMouseRight);
  EXPECT_EQ(press.MouseButton, 1);
  EXPECT_EQ(press.Shift, Qt::ShiftModifier);
  EXPECT_EQ(press.String, 2);
  EXPECT_EQ(press.Fret, 0);
  EXPECT_EQ(press.Note, 59);
  EXPECT_EQ(press.SoundingNote, 59);
  EXPECT_EQ(press.TimeStamp, clock_.TickMs());
  EXPECT_EQ(neck_->HoverStart, clock_.TickMs());

  clock_.Advance(250);
  // The pointer is now 200 pixels further along, yet the release must name the note that was
  // pressed, or that note would go on sounding.
  Send(QEvent::MouseButtonRelease, nut_side + QPoint(200, 0), Qt::RightButton);
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[1].EventCode, acsMouseOff);
  EXPECT_EQ(notes_[1].Fret, 0);
  EXPECT_EQ(notes_[1].Note, 59);
  EXPECT_EQ(notes_[1].TimeStamp, clock_.TickMs());

  Send(QEvent::MouseMove, At(1, 12));
  Send(QEvent::MouseButtonPress, At(1, 12), Qt::MiddleButton);
  EXPECT_EQ(notes_.back().EventCode, acsMouseMiddle);
  // The open string is 64, and twelve frets up give 76.
  EXPECT_EQ(notes_.back().Note, 76);
}

TEST_F(NeckMouseTest, BanjoFifthStringHasNoCellsBelowItsFirstFret) {
  auto* banjo = dynamic_cast<TOrvInstrument*>(file_.AddChild("Banjo"));
  banjo->LoadDefault(22);
  banjo->FindPath("ID")->SetText("Banjo_5");
  banjo->FindPath("Setup > StringCount")->SetAsInteger(5);
  TXMLNode* strings = banjo->GetActiveTuning()->FindNode("Strings", false);
  strings->FindPath("S5 > N1 > MIDI")->SetAsInteger(67);
  // The fifth string begins at fret 5, so the frets before it have no cells to hover over.
  strings->FindPath("S5 > Fret0")->SetAsInteger(5);
  neck_->LoadInstrument(banjo);
  neck_->UpdateGeometry();
  neck_->SetCursorStyle(2);
  for (int fret = 0; fret <= 4; ++fret) {
    Send(QEvent::MouseMove, At(5, fret));
    EXPECT_NE(neck_->HoverString, 5) << fret;
  }
  for (const TAxeNoteInfoRec& r : hovers_) EXPECT_NE(r.String, 5);
  Send(QEvent::MouseMove, At(5, 7));
  EXPECT_EQ(neck_->HoverString, 5);
  ASSERT_FALSE(hovers_.empty());
  // The note is 67 + 7 = 74, counted from fret 0.
  EXPECT_EQ(hovers_.back().Note, 74);
}

TEST_F(NeckMouseTest, LeavingEndsTheHoverOnce) {
  LoadGuitar();
  neck_->SetCursorStyle(2);
  // The platform's leave message.
  Send(QEvent::MouseMove, At(2, 4));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(neck_, &leave);
  ASSERT_EQ(hovers_.size(), 2u);
  EXPECT_EQ(hovers_[1].String, 0);
  EXPECT_EQ(neck_->HoverString, -1);

  // The watcher: the cursor is found outside while the neck saw no leave.
  const QPoint saved = QCursor::pos();
  QCursor::setPos(neck_->mapToGlobal(At(2, 4)));
  Send(QEvent::MouseMove, At(2, 4));
  ASSERT_EQ(hovers_.size(), 3u);
  QCursor::setPos(neck_->mapToGlobal(QPoint(300, 400)));
  ASSERT_NE(MouseLeaveManager, nullptr);
  MouseLeaveManager->CheckControls();
  // The second check finds the hover already ended and must not send another record.
  MouseLeaveManager->CheckControls();
  EXPECT_EQ(hovers_.size(), 4u);
  // A wrong count does not stop the test here, so the cursor is still put back; the condition
  // keeps the index within the vector.
  if (hovers_.size() == 4u) {
    EXPECT_EQ(hovers_[3].String, 0);
  }
  EXPECT_EQ(neck_->HoverString, -1);
  QCursor::setPos(saved);
  // The mouse events the cursor's moves queued reach this neck, not a later
  // test's window.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace orv
