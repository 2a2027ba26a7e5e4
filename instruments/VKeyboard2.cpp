/*
 * Paints a piano keyboard and turns mouse, key and hover input into OnKeyDown and OnKeyOver calls.
 * What is known of each key lives in keys_, and painting lays the keys out anew and draws them
 * from it. Setters ask for a repaint of one key, unless an open update holds this back until
 * EndUpdate repaints the whole widget. Mouse movement goes through MoveTo, which finds the key and
 * may start a timer; HoverTick plays the key once the pointer has rested on it long enough. Hits
 * and cursor steps stay within the selection from sel_low_ to sel_high_.
 */
#include "instruments/VKeyboard2.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <algorithm>

#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/LocalConfig.h"

namespace orv {

namespace {

// The keys that move the marked key or play it, without modifiers but the
// keypad's.
bool IsPlayingKey(const QKeyEvent& event) {
  if (event.modifiers() & ~Qt::KeypadModifier) return false;
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return IsPressKey(event);
  }
}

// A rectangle from left/top to right/bottom, right and bottom exclusive.
QRect Span(int left, int top, int right, int bottom) {
  // QRect takes inclusive corners, hence the - 1.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Shrinks R by Num/Den of its size on each side; collapses to its middle.
QRect Shrink(QRect r, int num, int den) {
  // A rectangle 10 wide from 0, shrunk by 1/5, runs from 2 to 8. The sides can cross only with
  // ratios above one half.
  const int dx = r.width() * num / den;
  const int dy = r.height() * num / den;
  const int left = r.left() + dx;
  const int right = r.left() + r.width() - dx;
  const int top = r.top() + dy;
  const int bottom = r.top() + r.height() - dy;
  const int cx = r.left() + r.width() / 2;
  const int cy = r.top() + r.height() / 2;
  return Span(right >= left ? left : cx, bottom >= top ? top : cy, right >= left ? right : cx,
              bottom >= top ? bottom : cy);
}

}  // namespace

TVKeyboard2::TVKeyboard2(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves would arrive only while a button is held, and hovering would not work.
  setMouseTracking(true);
  Layout();
}

TVKeyboard2::~TVKeyboard2() {
  StopHoverPlay();
}

TVKeyboard2::TKey* TVKeyboard2::Entry(int note) {
  return note >= kMinKey && note <= kMaxKey ? &keys_[static_cast<size_t>(note - kMinKey)] : nullptr;
}

const TVKeyboard2::TKey* TVKeyboard2::Entry(int note) const {
  return note >= kMinKey && note <= kMaxKey ? &keys_[static_cast<size_t>(note - kMinKey)] : nullptr;
}

void TVKeyboard2::SetKeyLow(int note) {
  note = std::clamp(note, kMinKey, kMaxKey);
  // The outermost keys must be white, so a black note moves outward by one. The selection is reset
  // to the new limit as well.
  if (!IsWhiteNote(note)) --note;
  key_low_ = sel_low_ = note;
  update();
}

void TVKeyboard2::SetKeyHigh(int note) {
  note = std::clamp(note, kMinKey, kMaxKey);
  if (!IsWhiteNote(note)) ++note;
  key_high_ = sel_high_ = note;
  update();
}

void TVKeyboard2::SetKeyPressed(int note, bool lit) {
  TKey* key = Entry(note);
  if (!InRange(note) || key == nullptr || key->Lit == lit) return;
  key->Lit = lit;
  // While updates are held back only the state changes.
  if (update_count_ == 0) RedrawKey(note);
}

bool TVKeyboard2::IsKeyPressed(int note) const {
  const TKey* key = Entry(note);
  return InRange(note) && key != nullptr && key->Lit;
}

void TVKeyboard2::SetKeyMark(int note, uint16_t mark) {
  TKey* key = Entry(note);
  if (!InRange(note) || key == nullptr || key->Mark == mark) return;
  key->Mark = mark;
  // Once a mark is removed, the stored text no longer describes the keyboard.
  if (mark == 0) MarkText.clear();
  if (update_count_ == 0) RedrawKey(note);
}

uint16_t TVKeyboard2::GetKeyMark(int note) const {
  const TKey* key = Entry(note);
  return InRange(note) && key != nullptr ? key->Mark : 0;
}

// The text holds note characters, each preceded by its codes 1..12. For each key in range the
// first matching character is found, and the bytes before it are read backwards until one is not a
// code. Bytes 5, 6, 60 give key 60 a red cross.
void TVKeyboard2::SetMarks(const std::string& text) {
  if (IsAppClosing()) return;
  BeginUpdate();
  int sel_low = -1;
  int sel_high = -1;
  for (int note = key_low_; note <= key_high_; ++note) {
    const size_t at = text.find(static_cast<char>(note));
    uint16_t mark = 0;
    bool marked = false;
    if (at != std::string::npos) {
      for (size_t i = at; i > 0;) {
        const int code = static_cast<unsigned char>(text[--i]);
        if (code < 1 || code > 12) break;
        switch (code) {
          case 1:
            mark |= kMarkQuarter;
            break;
          case 2:
            mark |= kMarkLeft;
            break;
          case 3:
            mark |= kMarkRight;
            break;
          case 4:
            mark |= kMarkSmall;
            break;
          case 5:
            mark |= kMarkCross;
            break;
          // Codes 6 to 10 choose the colour that DrawMark reads from the low byte. Only they make
          // a mark; codes 1 to 5 without one of them have no effect.
          case 6:
            mark |= 2;
            marked = true;
            break;
          case 7:
            mark |= 3;
            marked = true;
            break;
          case 8:
            mark |= 6;
            marked = true;
            break;
          case 9:
            mark |= 7;
            marked = true;
            break;
          case 10:
            mark |= 4;
            marked = true;
            break;
          // Codes 11 and 12 make this key the lower or upper end of the selection and draw nothing
          // by themselves.
          case 11:
            sel_low = note;
            break;
          case 12:
            sel_high = note;
            break;
          default:
            break;
        }
      }
    }
    SetKeyMark(note, marked ? mark : 0);
  }
  // An end that the text does not name falls back to the end of the keyboard.
  sel_low_ = sel_low >= 0 ? sel_low : key_low_;
  sel_high_ = sel_high >= 0 ? sel_high : key_high_;
  // Set after the loop, because SetKeyMark clears it whenever it removes a mark.
  MarkText = text;
  EndUpdate();
}

void TVKeyboard2::ClearKeyMarks() {
  BeginUpdate();
  for (int note = key_low_; note <= key_high_; ++note) SetKeyMark(note, 0);
  EndUpdate();
}

void TVKeyboard2::RedrawKey(int note) {
  // One pixel more on the right and below, where PaintKey draws the outline. A note without an
  // entry is ignored, so MoveTo may pass -1.
  if (const TKey* key = Entry(note)) update(key->Key.adjusted(0, 0, 1, 1));
}

void TVKeyboard2::EndUpdate() {
  // Updates nest, and only the last call repaints. A call without an open update does nothing.
  if (update_count_ > 0 && --update_count_ == 0) update();
}

QRect TVKeyboard2::KeyRect(int note) const {
  const TKey* key = Entry(note);
  return key != nullptr && InRange(note) ? key->Key : QRect();
}

QRect TVKeyboard2::MarkRect(int note) const {
  const TKey* key = Entry(note);
  return key != nullptr && InRange(note) ? key->MarkRect : QRect();
}

void TVKeyboard2::Layout() {
  // Keys that have left the range must not keep their old rectangles.
  for (TKey& key : keys_) key.Key = key.Upper = key.MarkRect = QRect();
  const TPianoLayout layout = LayoutPianoKeys(
      rect(), key_low_, key_high_, [this](int note) -> TPianoKey& { return *Entry(note); });
  white_count_ = layout.WhiteCount;
  black_width_ = layout.BlackWidth;
  black_height_ = layout.BlackBottom;
}

void TVKeyboard2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void TVKeyboard2::paintEvent(QPaintEvent*) {
  // SetKeyLow and SetKeyHigh only ask for a repaint, so a new range gets its rectangles here.
  Layout();
  if (white_count_ == 0) return;
  QPainter p(this);
  for (int note = key_low_; note <= key_high_; ++note) PaintKey(p, *Entry(note));
  if (hasFocus()) PaintKeyCursor(p);
}

void TVKeyboard2::PaintKeyCursor(QPainter& p) {
  DrawFocusMark(p, rect());
  const TKey* key = Entry(KeyCursor());
  if (key == nullptr || key->Key.isEmpty()) return;
  // A white key's body below the black keys, which shows whole.
  const QRect& r = key->Key;
  const QRect body = key->White ? QRect(QPoint(r.left(), black_height_ + 1), r.bottomRight()) : r;
  constexpr int kPen = 3;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(palette().color(QPalette::Highlight), kPen));
  p.setBrush(Qt::NoBrush);
  p.drawRect(body.adjusted(kPen, kPen, -kPen, -kPen));
  p.restore();
}

int TVKeyboard2::KeyCursorMovedBy(int steps) const {
  const int lowest = std::max(sel_low_, key_low_);
  // Keeps the bounds of the clamp in order even when the selection ends below the lowest key. An
  // octave step that would go too far stops at the end.
  const int highest = std::max(lowest, std::min(sel_high_, key_high_));
  return std::clamp(key_cursor_ + steps, lowest, highest);
}

void TVKeyboard2::SetKeyCursor(int note) {
  if (note == key_cursor_) return;
  key_cursor_ = note;
  update();
}

bool TVKeyboard2::event(QEvent* event) {
  // Claiming the key here lets it arrive as a key press instead of triggering a shortcut.
  if (ClaimShortcutOverride(event, IsPlayingKey)) return true;
  return QWidget::event(event);
}

void TVKeyboard2::keyPressEvent(QKeyEvent* event) {
  if (!IsPlayingKey(*event)) {
    QWidget::keyPressEvent(event);
    return;
  }
  int steps = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      steps = -1;
      break;
    case Qt::Key_Right:
      steps = 1;
      break;
    case Qt::Key_Down:
      steps = -12;
      break;
    case Qt::Key_Up:
      steps = 12;
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Plays the marked key as a left click on it would.
      event->accept();
      // A held key plays once, as repeats are accepted but not played. Button 0 is the code that
      // mousePressEvent gives a left click.
      if (!event->isAutoRepeat() && OnKeyDown) OnKeyDown(this, 0, KeyCursor());
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
  SetKeyCursor(KeyCursorMovedBy(steps));
}

void TVKeyboard2::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The key cursor is painted only with focus, so gaining or losing it needs a repaint.
  update();
}

void TVKeyboard2::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TVKeyboard2::PaintKey(QPainter& p, TKey& key) {
  const bool selected = key.Note >= sel_low_ && key.Note <= sel_high_;
  const bool hovered = Hover && key.Note == hover_key_;
  const QColor outline = isEnabled() ? QColor(0, 0, 0) : QColor(192, 192, 192);
  const QRect& r = key.Key;
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  if (key.White) {
    // Hover outranks lit, and lit outranks the shade for keys outside the selection. For black
    // keys the disabled grey comes before all of these.
    key.Fill = hovered     ? HoverColorWhite
               : key.Lit   ? HighColorWhite
               : !selected ? LowColorWhite
                           : ColorWhite;
    const int upper_right = key.Upper.left() + key.Upper.width();
    // A white key is filled as two rectangles: the part between the black keys down to
    // black_height_, then the full width below.
    p.fillRect(Span(key.Upper.left() + 1, key.Upper.top() + 1, upper_right, black_height_ + 1),
               key.Fill);
    p.fillRect(Span(r.left() + 1, black_height_ + 1, right, bottom), key.Fill);
    p.setPen(outline);
    // The path runs once round both parts and repeats its first point, as a polyline does not
    // close itself.
    const QPolygon outline_path({QPoint(r.left(), bottom), QPoint(right, bottom),
                                 QPoint(right, black_height_), QPoint(upper_right, black_height_),
                                 QPoint(upper_right, 0), QPoint(key.Upper.left(), 0),
                                 QPoint(key.Upper.left(), black_height_),
                                 QPoint(r.left(), black_height_), QPoint(r.left(), bottom)});
    p.drawPolyline(outline_path);
  } else {
    key.Fill = !isEnabled() ? QColor(192, 192, 192)
               : hovered    ? HoverColorBlack
               : key.Lit    ? HighColorBlack
               : !selected  ? LowColorBlack
                            : ColorBlack;
    p.fillRect(Span(r.left() + 1, r.top() + 1, right, bottom), key.Fill);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(Span(r.left(), r.top(), right, bottom));
  }
  if (key.Mark != 0) DrawMark(p, key);
}

void TVKeyboard2::DrawMark(QPainter& p, const TKey& key) {
  // A repaint during an open update leaves the marks out, and the one from EndUpdate brings them
  // back.
  if (update_count_ > 0 || !isVisible()) return;
  QRect r = key.MarkRect;
  if (key.Mark & kMarkSmall)
    r = Shrink(r, 1, 5);
  else if (key.Mark & kMarkQuarter)
    r = Shrink(r, 1, 4);
  QColor fill = ColorMark;
  // Only the low byte chooses the colour, and a value not listed keeps ColorMark.
  switch (key.Mark & 0xFF) {
    case 2:
      fill = QColor(255, 0, 0);
      break;
    case 3:
      fill = QColor(255, 255, 0);
      break;
    case 4:
      fill = QColor(192, 192, 192);
      break;
    case 6:
      fill = QColor(0, 255, 0);
      break;
    case 7:
      fill = QColor(255, 255, 255);
      break;
    default:
      break;
  }
  // A mark too thin to see grows to five pixels, upward in height and to both sides in width.
  if (r.height() <= 1) r = Span(r.left(), r.top() - 4, r.right() + 1, r.top() + 1);
  if (r.width() <= 1) r = Span(r.left() - 2, r.top(), r.left() + 3, r.bottom() + 1);
  if (key.Mark & kMarkLeft) r.moveLeft(key.Key.left() + 2);
  // Applied last, so the right side wins when both flags are set.
  if (key.Mark & kMarkRight) r.moveRight(key.Key.left() + key.Key.width() - 2);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(key.White ? QColor(0, 0, 0) : QColor(255, 255, 255));
  p.setBrush(fill);
  if (key.Mark & kMarkCross) {
    const QPoint c = r.center();
    // With a width of 9, h is 4 and q and d are 2: the arms reach 4 pixels from the centre, and
    // the notches between them lie 2 away.
    const int h = r.width() / 2;
    const int q = h / 2;
    const int d = h - q;
    const int x = c.x();
    const int y = c.y();
    p.drawPolygon(QPolygon({{x, y - q},
                            {x - d, y - h},
                            {x - h, y - d},
                            {x - q, y},
                            {x - h, y + d},
                            {x - d, y + h},
                            {x, y + q},
                            {x + d, y + h},
                            {x + h, y + d},
                            {x + q, y},
                            {x + h, y - d},
                            {x + d, y - h}}));
  } else {
    p.drawEllipse(r);
  }
  // The same painter goes on to the next keys, which expect sharp lines and no brush.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
}

int TVKeyboard2::HitTest(int x, int y) const {
  if (white_count_ == 0) return -1;
  const QPoint pt(x, y);
  // Black keys are tried first, so they win where their rectangles overlap those of white keys.
  for (bool white : {false, true})
    for (int note = std::max(sel_low_, key_low_); note <= std::min(sel_high_, key_high_); ++note) {
      const TKey& key = *Entry(note);
      if (key.White == white && key.Key.contains(pt)) return note;
    }
  return -1;
}

void TVKeyboard2::MoveTo(int x, int y) {
  const int hit = HitTest(x, y);
  if (hit != hit_key_) {
    const int previous = hover_key_;
    hit_key_ = hit;
    hover_key_ = hit;
    RedrawKey(previous);
    if (Hover && hit >= 0) RedrawKey(hit);
    if (OnKeyOver) OnKeyOver(this, 0, hit);
    // The wait is 800 ms at level 1, 600 at level 2 and 400 from level 3 on. Off the keys hit is
    // -1, which stops a running wait.
    const int level = QueryMouseOverPlay();
    if (hit > 10 && level > 0)
      StartHoverPlay(std::max(0, 400 - (level - 1) * 200) + 400, nullptr);
    else
      StopHoverPlay();
  }
  last_cursor_ = QCursor::pos();
}

void TVKeyboard2::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  MoveTo(pos.x(), pos.y());
}

void TVKeyboard2::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  MoveTo(pos.x(), pos.y());
  // MoveTo may just have started a wait. The click plays the key itself, so the hover must not
  // play it again.
  StopHoverPlay();
  if (hit_key_ >= 0) SetKeyCursor(hit_key_);
  last_button_ = event->button() == Qt::RightButton    ? 1
                 : event->button() == Qt::MiddleButton ? 2
                                                       : 0;
  // Called even when no key was hit, with -1 as the note.
  if (OnKeyDown) OnKeyDown(this, last_button_, hit_key_);
}

void TVKeyboard2::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (hit_key_ < 10) return;
  // Where the cursor cannot be read outside the window it stays where it
  // was: the leave itself ends the hover then.
  const QPoint cursor = QCursor::pos();
  // Has to be compared before last_cursor_ is overwritten. A cursor that moved but is still over
  // the widget keeps its hover.
  const bool moved = cursor != last_cursor_;
  last_cursor_ = cursor;
  if (moved && rect().contains(mapFromGlobal(cursor))) return;
  // A point on no key clears the hover, reports -1 to OnKeyOver and stops the timer.
  MoveTo(-1, -1);
}

void TVKeyboard2::StartHoverPlay(int delay_ms, TKeyEvent handler) {
  if (hover_timer_ == nullptr) {
    hover_timer_ = new QTimer(this);
    hover_timer_->setInterval(20);
    QObject::connect(hover_timer_, &QTimer::timeout, this, [this] { HoverTick(); });
  }
  // The wait is at least 200 ms. With a null handler OnKeyDown is called when it ends.
  hover_delay_ = std::max(200, delay_ms);
  start_key_ = hover_key_;
  start_tick_ = GetTickCount64();
  OnMoveOver = std::move(handler);
  fired_key_ = 0;
  HoverTick();
  if (start_tick_ != 0) hover_timer_->start();
}

void TVKeyboard2::StopHoverPlay() {
  // 0 means that no wait is running, and HoverTick then returns at once.
  start_tick_ = 0;
  if (hover_timer_ != nullptr) hover_timer_->stop();
}

void TVKeyboard2::HoverTick() {
  // A handler with its own event loop could let the timer fire again, and in_tick_ turns that
  // nested call away.
  if (in_tick_ || start_tick_ == 0) return;
  in_tick_ = true;
  if (hover_key_ == fired_key_) {
  } else if (hover_key_ != start_key_) {
    // The pointer has changed keys, so the wait begins again.
    start_key_ = hover_key_;
    fired_key_ = -10;
    start_tick_ = GetTickCount64();
  } else if (GetTickCount64() - start_tick_ > hover_delay_) {
    // The wait is ended and the handler taken out before the call, so the handler may start a new
    // wait without this code undoing it.
    StopHoverPlay();
    fired_key_ = hover_key_;
    TKeyEvent handler = OnMoveOver ? std::move(OnMoveOver) : OnKeyDown;
    OnMoveOver = nullptr;
    try {
      // Button code 3 tells a hover from the codes 0 to 2 of a click.
      if (handler) handler(this, 3, hover_key_);
    } catch (...) {
      // If the flag stayed set, later ticks would all return early.
      in_tick_ = false;
      throw;
    }
  }
  in_tick_ = false;
}

}  // namespace orv
