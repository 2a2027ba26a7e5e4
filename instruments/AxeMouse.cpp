// The neck turns the mouse into note events: hovering over a string position
// reports it through OnRawEvent, a press reports the hovered note through
// OnNote and a release reports the end of the press. For keyboard-like
// instruments the embedded keyboard view takes the mouse and its callbacks
// are translated into the same records. The neck itself plays nothing.

#include <QMouseEvent>

#include "drawing/MouseLeave.h"
#include "drawing/NoteNames.h"
#include "foundation/Clock.h"
#include "instruments/Axe.h"
#include "instruments/VirtualKeyboard.h"

namespace orv {

namespace {

TAxeClickSource PressCode(int button) {
  return button == 1 ? acsMouseRight : button == 2 ? acsMouseMiddle : acsMouseLeft;
}

int ButtonOrdinal(Qt::MouseButton button) {
  return button == Qt::RightButton ? 1 : button == Qt::MiddleButton ? 2 : 0;
}

// The sounding note of a record with its step and alteration.
void SetSounding(TAxeNoteInfoRec& info, int note, int offset) {
  info.TranspositionOffset = offset;
  info.SoundingNote = note + offset;
  SplitNoteDegree(info.SoundingNote, info.PreferSharps, info.DiatonicStep, info.Alteration);
}

}  // namespace

// ---- the neck's own mouse --------------------------------------------------------

void TAxe::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int, int) {
  if (Instrument == nullptr) return;
  NoteInfo.TimeStamp = GetTickCount64();
  if (HoverString > 0) HoverStart = NoteInfo.TimeStamp;
  if (HoverString <= 0 || !OnNote) return;
  const int ordinal = ButtonOrdinal(button);
  const int note = GetNoteAt(HoverString, HoverFret);
  NoteInfo.EventCode = PressCode(ordinal);
  NoteInfo.Shift = shift;
  NoteInfo.MouseButton = ordinal;
  NoteInfo.PreferSharps = LastPitchStep >= 0;
  NoteInfo.String = HoverString;
  NoteInfo.Fret = HoverFret;
  NoteInfo.Note = note;
  NoteInfo.Note2 = note;
  SetSounding(NoteInfo, note, 0);
  OnNote(this, NoteInfo);
}

void TAxe::MouseMove(Qt::KeyboardModifiers, int x, int y) {
  if (Instrument == nullptr || CursorStyle == 0 || painting_) return;
  // A failing step leaves the hover as far as it got.
  try {
    const TAxeHit hit = HitTest(x, y);
    if (hit.String < 1) {
      EndHover(true);
      return;
    }
    HoverStart = GetTickCount64();
    if (hit.String == HoverString && hit.Fret == HoverFret) return;
    const bool below = y >= strings_->At(hit.String)->Center;
    const int note = GetNoteAt(hit.String, hit.Fret);
    LastPitchStep = note - LastHoverNote;
    LastHoverNote = note;
    SetHoveredCell(hit.String, hit.Fret);
    SendHover(note, 0, below, hit.String, hit.Fret);
  } catch (...) {
  }
}

void TAxe::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  if (Instrument == nullptr || !OnNote) return;
  NoteInfo.TimeStamp = GetTickCount64();
  NoteInfo.EventCode = acsMouseOff;
  OnNote(this, NoteInfo);
}

void TAxe::SetHoveredCell(int string_no, int fret) {
  HoverString = string_no;
  HoverFret = fret;
  if (string_no >= 1 && string_no <= GetStringCount() && fret >= 0 && fret <= GetFretCount()) {
    HoverStart = GetTickCount64();
    const QPoint centre(NoteX(fret), GetStringY(string_no, 0));
    HoverBox = QRect(centre - QPoint(10, 10), centre + QPoint(10, 10));
    WatchMouseLeave(this, 1, [this](QWidget*) { MouseMove(Qt::NoModifier, -10, -10); });
  } else {
    HoverStart = 0;
    HoverBox = QRect(QPoint(-1, -1), QPoint(-1, -1));
    UnwatchMouseLeave(this);
  }
  Refresh();
}

void TAxe::EndHover(bool with_event) {
  if (IsKeyboardLike() && keyboard_ != nullptr) keyboard_->ClearHover();
  if (with_event && OnRawEvent && HoverString > 0) {
    TAxeNoteInfoRec info;
    info.EventCode = acsMouseOver;
    OnRawEvent(this, info);
  }
  // The hover ends whether or not a cursor was drawn for it; only a drawn
  // cursor needs the repaint.
  const bool hovering = HoverString != -1 || HoverFret != -1;
  HoverString = -1;
  HoverFret = -1;
  HoverStart = 0;
  HoverBox = QRect(QPoint(-1, -1), QPoint(-1, -1));
  if (hovering) UnwatchMouseLeave(this);
  if (HoverDrawn) Refresh();
}

void TAxe::SendHover(int note, int offset, bool below, int string_no, int fret) {
  if (!OnRawEvent && !OnNote) return;
  TAxeNoteInfoRec info;
  info.EventCode = acsMouseOver;
  info.PreferSharps = KeyboardDirection != 0 ? KeyboardDirection >= 0 : LastPitchStep >= 0;
  info.String = string_no;
  info.Fret = fret;
  info.Note = note;
  info.Note2 = note;
  SetSounding(info, note, offset);
  info.BelowString = below;
  if (OnRawEvent) OnRawEvent(this, info);
}

// ---- the keyboard view's callbacks -------------------------------------------------

void TAxe::KeyboardHover(bool up, int key) {
  if (CursorStyle == 0) return;
  KeyboardDirection = up ? 1 : -1;
  SendHover(key, keyboard_ != nullptr ? keyboard_->Offset : 0, true, 1, key);
  LastPitchStep = LastKeyboardKey - key;
  LastKeyboardKey = key;
}

void TAxe::KeyboardClick(int button, int key) {
  // A press beside the playable keys is no note.
  if (CursorStyle == 0 || !OnNote || key < 0) return;
  TAxeNoteInfoRec info;
  info.TimeStamp = GetTickCount64();
  info.EventCode = PressCode(button);
  info.MouseButton = button;
  info.String = 1;
  info.Fret = key;
  info.PreferSharps = LastPitchStep <= 0;
  info.Note = key;
  info.Note2 = key;
  SetSounding(info, key, keyboard_ != nullptr ? keyboard_->Offset : 0);
  OnNote(this, info);
}

void TAxe::KeyboardRelease(bool up, int key) {
  if (!OnNote) return;
  TAxeNoteInfoRec info;
  info.TimeStamp = GetTickCount64();
  info.EventCode = acsMouseOff;
  info.PreferSharps = up;
  info.String = 1;
  info.Fret = key;
  info.Note = key;
  info.Note2 = key;
  SetSounding(info, key, keyboard_ != nullptr ? keyboard_->Offset : 0);
  OnNote(this, info);
}

// ---- Qt events -----------------------------------------------------------------------

void TAxe::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TAxe::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(event->modifiers(), p.x(), p.y());
}

void TAxe::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TAxe::leaveEvent(QEvent* event) {
  if (Instrument == nullptr) return;
  TKroAxe::leaveEvent(event);
  EndHover(true);
}

void TAxe::resizeEvent(QResizeEvent* event) {
  TKroAxe::resizeEvent(event);
  FitKeyboard();
}

void TAxe::moveEvent(QMoveEvent* event) {
  TKroAxe::moveEvent(event);
  FitKeyboard();
}

}  // namespace orv
