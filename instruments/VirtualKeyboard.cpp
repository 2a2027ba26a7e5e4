/*
 * Draws a piano into an off-screen image, copies that to the widget, and turns mouse events into
 * note callbacks. A paint runs Render, which lays the keys out again, draws them with the bounds
 * and hover state of the moment, then puts the marks and the caption on top. Mouse handlers find a
 * key through HitTest, which reads the rectangles left by the last layout, and MoveTo keeps the
 * hover key that presses and releases report. Notes index one fixed table, so drawn ranges are
 * clamped to it before its entries are used.
 */
#include "instruments/VirtualKeyboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "drawing/NoteNames.h"
#include "instruments/Axe.h"
#include "instruments/AxeScanLines.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/MarkInfo.h"

namespace orv {

namespace {

constexpr int kMarginLeft = 3;
constexpr int kMarginTop = 3;
// Outlines run one column past a key's rectangle, and this margin keeps that column inside the
// picture.
constexpr int kMarginRight = 1;
constexpr int kMarginBottom = 3;
constexpr int kMiddleC = 60;

TScanColor Scan(const QColor& c) {
  return TScanColor::Rgba(c.red(), c.green(), c.blue());
}

// One past the last column, unlike QRect::right(): left 10 and width 5 give 15, where right()
// gives 14.
int RightOf(const QRect& r) {
  return r.left() + r.width();
}

int BottomOf(const QRect& r) {
  return r.top() + r.height();
}

// The naming system a mark's naming shows its note in.
int NamingSystem(int naming) {
  switch (naming) {
    case 3:
    case 6:
      return 1;
    case 4:
    case 5:
      return 2;
    case 7:
      return 3;
    case 8:
    case 9:
    case 10:
      return 5;
    case 11:
      return 4;
    // Values not listed share system 0, for which MarkLabel also treats an accidental of 0 as a
    // sharp.
    default:
      return 0;
  }
}

int ButtonOrdinal(Qt::MouseButton button) {
  // Buttons other than right and middle count as left.
  return button == Qt::RightButton ? 1 : button == Qt::MiddleButton ? 2 : 0;
}

}  // namespace

TVirtualKeyboard::TVirtualKeyboard(QWidget* parent) : TKroAxe(parent) {
  // Without tracking, Qt sends moves only while a button is held, and hovering would go unnoticed.
  setMouseTracking(true);
  UpdateRange();
  Layout();
}

TVirtualKeyboard::TKey* TVirtualKeyboard::Entry(int note) {
  // The table starts at kMinKey, so note 60 sits at index 48. Callers that pass unclamped notes
  // must check for null.
  return note >= kMinKey && note <= kMaxKey ? &keys_[static_cast<size_t>(note - kMinKey)] : nullptr;
}

const TVirtualKeyboard::TKey* TVirtualKeyboard::Entry(int note) const {
  return note >= kMinKey && note <= kMaxKey ? &keys_[static_cast<size_t>(note - kMinKey)] : nullptr;
}

// ---- range -------------------------------------------------------------------

void TVirtualKeyboard::SetLowNote(int note) {
  low_note_ = note;
  UpdateRange();
}

void TVirtualKeyboard::SetHighNote(int note) {
  high_note_ = note;
  UpdateRange();
}

// A note outside the drawn keys falls back to that end, so the initial 0 means no limit: with keys
// 21 to 108, notes 0 and 72 give bounds 21 and 72. The two notes are not compared with each other;
// a low above the high leaves no key playable. Nothing is repainted here, so new bounds show at
// the next paint.
void TVirtualKeyboard::UpdateRange() {
  low_bound_ = (low_note_ < KeyLow || low_note_ > KeyHigh) ? KeyLow : low_note_;
  high_bound_ = (high_note_ < KeyLow || high_note_ > KeyHigh) ? KeyHigh : high_note_;
}

void TVirtualKeyboard::ResetLayout() {
  KeyText.clear();
  Offset = 0;
  low_note_ = 0;
  high_note_ = 0;
  UpdateRange();
}

void TVirtualKeyboard::ClearKeyMarks() {
  for (TKey& key : keys_) key.Flag1 = key.Flag2 = false;
  update();
}

// ---- layout --------------------------------------------------------------------

void TVirtualKeyboard::Layout() {
  // QRect includes both corner points, hence the extra 1: a width of 100 gives columns 3 to 98,
  // which is 96 wide.
  area_ = QRect(QPoint(kMarginLeft, kMarginTop),
                QPoint(width() - kMarginRight - 1, height() - kMarginBottom - 1));
  // Keys outside the present range must not keep rectangles from an earlier layout.
  for (TKey& key : keys_) key.Key = key.Upper = key.MarkRect = QRect();
  const int low = std::clamp(KeyLow, kMinKey, kMaxKey);
  const int high = std::clamp(KeyHigh, kMinKey, kMaxKey);
  const TPianoLayout layout =
      area_.width() > 0 && area_.height() > 0
          ? LayoutPianoKeys(area_, low, high,
                            [this](int note) -> TPianoKey& { return *Entry(note); })
          : TPianoLayout{};
  white_count_ = layout.WhiteCount;
  black_bottom_ = layout.BlackBottom;
  if (white_count_ == 0) {
    for (TKey& key : keys_) key.Key = key.Upper = key.MarkRect = QRect();
    return;
  }
  // Mark squares of odd width have a middle column.
  for (int note = low; note <= high; ++note) {
    QRect& m = Entry(note)->MarkRect;
    // A width of 8 becomes 7; the left edge stays put.
    if (m.width() > 0 && m.width() % 2 == 0) m.setRight(m.right() - 1);
  }
}

QRect TVirtualKeyboard::KeyRect(int note) const {
  const TKey* key = Entry(note);
  return key != nullptr && note >= KeyLow && note <= KeyHigh ? key->Key : QRect();
}

QRect TVirtualKeyboard::MarkRect(int note) const {
  const TKey* key = Entry(note);
  return key != nullptr && note >= KeyLow && note <= KeyHigh ? key->MarkRect : QRect();
}

QColor TVirtualKeyboard::KeyFill(int note) const {
  const TKey* key = Entry(note);
  return key != nullptr ? key->Fill : QColor();
}

void TVirtualKeyboard::resizeEvent(QResizeEvent* event) {
  TKroAxe::resizeEvent(event);
  Layout();
}

// ---- painting --------------------------------------------------------------------

void TVirtualKeyboard::paintEvent(QPaintEvent*) {
  Render();
  QPainter painter(this);
  painter.drawImage(0, 0, BackBuffer);
}

void TVirtualKeyboard::Render() {
  // KeyLow and KeyHigh are plain public fields, so a change to them reaches the rectangles here,
  // without a resize.
  Layout();
  // A QImage with a zero side is null and could not be drawn on.
  const int w = std::max(width(), 1);
  const int h = std::max(height(), 1);
  if (BackBuffer.width() != w || BackBuffer.height() != h)
    BackBuffer = QImage(w, h, QImage::Format_ARGB32);
  TAxeScanLines s(this, BackBuffer);
  s.ClearWhite();
  if (white_count_ > 0) {
    const int low = std::clamp(KeyLow, kMinKey, kMaxKey);
    const int high = std::clamp(KeyHigh, kMinKey, kMaxKey);
    for (int note = low; note <= high; ++note) {
      TKey& key = *Entry(note);
      if (key.White)
        DrawWhiteKey(s, key);
      else
        DrawBlackKey(s, key);
    }
    // Drawn after the keys so that it covers their tops, and before the marks and caption so that
    // they stay above it.
    s.FillRectXY(Entry(low)->Key.left(), 0, RightOf(Entry(high)->Key) + 1, 5,
                 TScanColor::Rgba(139, 0, 0));
    DrawMarks(s);
    DrawInstrumentCaption(s);
  }
  s.EndUpdate();
}

QColor TVirtualKeyboard::FillOf(const TKey& key) const {
  // Being out of bounds wins over hovering, since the bounds can change while a key is still
  // marked as hovered.
  if (!InBounds(key.Note)) return key.White ? OutColorWhite : OutColorBlack;
  if (Hover && key.Note == drawn_hover_) return key.White ? Color2 : Color1;
  return key.White ? ColorWhite : ColorBlack;
}

void TVirtualKeyboard::DrawWhiteKey(TAxeScanLines& s, TKey& key) {
  key.Fill = FillOf(key);
  const QRect& r = key.Key;
  const int right = RightOf(r);
  const int bottom = BottomOf(r);
  const int upper_left = key.Upper.left();
  const int upper_right = RightOf(key.Upper);
  const int top = r.top();
  const int bh = black_bottom_;
  // Render has already cleared the picture to white, so a pure white key needs no fill. Other
  // colours take two rectangles: the narrow part beside the black keys, then the full width below
  // them.
  if (key.Fill != QColor(255, 255, 255)) {
    s.FillRectXY(upper_left + 1, top + 1, upper_right, bh + 1, Scan(key.Fill));
    s.FillRectXY(r.left() + 1, bh + 1, right, bottom, Scan(key.Fill));
  }
  // The stepped outline; each segment includes both of its ends.
  const TScanColor black = TScanColor::Rgba(0, 0, 0);
  auto hline = [&](int x1, int x2, int y) {
    s.FillRectXY(std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1, black);
  };
  auto vline = [&](int x, int y1, int y2) {
    s.FillRectXY(x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1, black);
  };
  // Goes once round the key from its bottom left corner. Where the upper part is as wide as the
  // key, the steps at bh shrink to single pixels on the side lines.
  hline(r.left(), right, bottom);
  vline(right, bottom, bh);
  hline(right, upper_right, bh);
  vline(upper_right, bh, top);
  hline(upper_right, upper_left, top);
  vline(upper_left, top, bh);
  hline(upper_left, r.left(), bh);
  vline(r.left(), bh, bottom);
  if (key.Note == kMiddleC) {
    s.FillCircle({r.left() + r.width() / 2, bottom - 8}, 2.5, black);
  }
}

void TVirtualKeyboard::DrawBlackKey(TAxeScanLines& s, TKey& key) {
  key.Fill = FillOf(key);
  const QRect& r = key.Key;
  s.DrawBox({r.left(), r.top(), RightOf(r) + 1, BottomOf(r) + 1}, 1, TScanColor::Rgba(0, 0, 0),
            Scan(key.Fill));
}

void TVirtualKeyboard::DrawMarks(TAxeScanLines& s) {
  if (Marks == nullptr) return;
  // Cells as wide as a white key less its edges, odd so that they have a
  // middle column, with a label that fits them.
  int side = std::max(area_.width() / std::max(white_count_, 1) - 2, 5);
  if (side % 2 == 0) --side;
  const int font_size = std::clamp(side * 2 / 3, 6, 11);
  for (int note = std::max(KeyLow, kMinKey); note <= std::min(KeyHigh, kMaxKey); ++note) {
    const TMarkCell* stored = Marks->GetCell(1, note);
    if (stored == nullptr || stored->Kind == 0) continue;
    const TKey& key = *Entry(note);
    // A copy, because the position and label set below belong to this view and the neck's table
    // must stay as it is.
    TMarkCell cell = *stored;
    const QRect& m = key.MarkRect;
    cell.Point = QPoint(m.left() + m.width() / 2, BottomOf(m) - 15);
    cell.Label = MarkLabel(*stored, note);
    if (cell.Label.empty()) cell.Label = "()";
    // The label is already resolved, and 1 is the naming under which MarkLabel takes a cell's own
    // text.
    cell.Naming = 1;
    s.CellWidth = s.CellHeight = side;
    s.LabelFontSize = font_size;
    TRect drawn;
    DrawMarkCell(s, *Marks, cell, drawn);
  }
}

void TVirtualKeyboard::DrawInstrumentCaption(TAxeScanLines& s) {
  // A free-standing view has no neck and so no caption.
  if (OwnerNeck == nullptr || OwnerNeck->Instrument == nullptr) return;
  if (!OwnerNeck->IsWindView() && !OwnerNeck->IsVoiceView()) return;
  const std::string caption = " " + OwnerNeck->Instrument->GetName() + " ";
  const int low = std::clamp(KeyLow, kMinKey, kMaxKey);
  const int high = std::clamp(KeyHigh, kMinKey, kMaxKey);
  const int centre = (Entry(low)->Key.left() + RightOf(Entry(high)->Key)) / 2;
  s.SetFontSize(11);
  // The returned rectangle sizes the background. The text has to be drawn after the fill, which
  // would otherwise cover it.
  const TRect r =
      s.DrawText({centre, 3}, 6, caption, TScanColor::Rgba(96, 96, 96), false, true, true);
  s.FillRect(r, TScanColor::Rgba(245, 245, 245));
  s.DrawText({centre, 3}, 6, caption, TScanColor::Rgba(96, 96, 96));
}

std::string TVirtualKeyboard::MarkLabel(const TMarkCell& cell, int note) {
  if (cell.Naming == 0 || cell.Naming == 2) return {};
  if (cell.Naming == 1) return cell.Label == "()" ? std::string() : cell.Label;
  const int system = NamingSystem(cell.Naming);
  // An accidental of 0 asks for sharps in system 0 only; the other systems need a positive one.
  const bool sharps = system == 0 ? cell.Accidental >= 0 : cell.Accidental > 0;
  std::string name;
  GetNoteNameIn(system, note, sharps, false, name);
  return name.substr(0, 7);
}

// ---- mouse -------------------------------------------------------------------------

int TVirtualKeyboard::HitTest(int x, int y) const {
  if (white_count_ == 0) return -1;
  const QPoint pt(x, y);
  const int low = std::clamp(KeyLow, kMinKey, kMaxKey);
  const int high = std::clamp(KeyHigh, kMinKey, kMaxKey);
  // Black keys are tried first because they lie over the white ones. The first key hit ends the
  // search even when it is not playable, so an unplayable black key gives -1 and not the white key
  // beneath it.
  for (bool white : {false, true})
    for (int note = low; note <= high; ++note) {
      const TKey& key = *Entry(note);
      if (key.White == white && key.Key.contains(pt)) return InBounds(note) ? note : -1;
    }
  return -1;
}

void TVirtualKeyboard::RedrawHover() {
  // FillOf colours by this copy, so a hover change shows only once it has passed through here.
  drawn_hover_ = hover_key_;
  update();
}

void TVirtualKeyboard::MoveTo(int x, int y) {
  if (x < 0) return;
  const int hit = HitTest(x, y);
  if (hit != hover_key_) {
    // Compared before hover_key_ is overwritten. Going from 64 to 62 gives false; coming from no
    // key (-1) onto a key gives true. State is updated before the callback, so a handler that
    // reads HoverKey or Up sees the new values.
    up_ = hover_key_ < hit;
    hover_key_ = hit;
    RedrawHover();
    if (OnKeyOver) OnKeyOver(this, 0, hit, up_);
  }
  last_pos_ = QPoint(x, y);
}

void TVirtualKeyboard::mousePressEvent(QMouseEvent* event) {
  // A press without a move before it still reports the key under it.
  const QPoint pos = event->position().toPoint();
  MoveTo(pos.x(), pos.y());
  last_button_ = ButtonOrdinal(event->button());
  // The key is -1 when the press hit no playable key, and handlers must expect that. OnKeyOver may
  // have run just before, from MoveTo.
  if (OnKeyDown) OnKeyDown(this, last_button_, hover_key_, up_);
}

void TVirtualKeyboard::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  MoveTo(pos.x(), pos.y());
}

void TVirtualKeyboard::mouseReleaseEvent(QMouseEvent* event) {
  last_button_ = ButtonOrdinal(event->button());
  // Reports the key of the last hover change; the release position itself is not tested.
  if (OnKeyUp) OnKeyUp(this, last_button_, hover_key_, up_);
}

void TVirtualKeyboard::leaveEvent(QEvent* event) {
  TKroAxe::leaveEvent(event);
  // Must come before the reset to -1, because ClearHover sends its event only for a key above 0.
  // The step from 0 to -1 then repaints without a second event.
  ClearHover();
  hover_key_ = -1;
  RedrawHover();
}

void TVirtualKeyboard::ClearHover() {
  // Covers both -1 and 0, so repeated calls send a single event. The direction passed on is still
  // that of the last move.
  if (hover_key_ <= 0) return;
  hover_key_ = 0;
  RedrawHover();
  if (OnKeyOver) OnKeyOver(this, 0, 0, up_);
}

}  // namespace orv
