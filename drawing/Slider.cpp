/*
 * Keeps a whole number between two end values and shows it as a knob on a vertical track. Setters,
 * arrow keys and a timer-repeated press beside the knob go through SetValue, which derives the
 * knob's place from the value. Dragging works the other way: DragMove derives the value from the
 * knob's pixels and stores it itself. So position_ and knobRect_ are two views of one state, tied
 * together by Span(), the knob's free travel in pixels. Handlers of OnSlideChange run guarded, so
 * one that throws does not stop the slider.
 */
#include "drawing/Slider.h"
#include "foundation/TextHelpers.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "drawing/PictureHelpers.h"
#include "foundation/DebugLog.h"

namespace orv {

namespace {

constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 100;

// Runs Step; an exception is logged with the step's name and number, and the
// slider keeps the state it had reached.
template <class Step>
void Guarded(const char* name, int number, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    LogException(std::string(name) + " " + std::to_string(number) + ": " + e.what());
  } catch (...) {
    LogException(std::string(name) + " " + std::to_string(number));
  }
}

}  // namespace

TSlider::TSlider(QWidget* parent) : QWidget(parent) {
  resize(50, 200);
  setFocusPolicy(Qt::ClickFocus);
  canvasFont_ = font();
}

void TSlider::SetBgColor(TColor color) {
  if (color == bgColor_) return;
  bgColor_ = color;
  update();
}

void TSlider::SetPyramidColor(TColor color) {
  if (color == pyramidColor_) return;
  pyramidColor_ = color;
  update();
}

void TSlider::SetPyramid(bool value) {
  if (value == pyramid_) return;
  pyramid_ = value;
  update();
}

void TSlider::SetPyrami2(bool value) {
  if (value == pyrami2_) return;
  pyrami2_ = value;
  update();
}

void TSlider::SetSmooth(bool value) {
  smooth_ = value;
  update();
}

void TSlider::SetKnobColor(TColor color) {
  knobColor_ = color;
  update();
}

void TSlider::SetKnobBorder(TColor color) {
  knobBorder_ = color;
  update();
}

void TSlider::SetDecimals(int value) {
  decimals_ = value;
  update();
}

void TSlider::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void TSlider::SetValue(int index, int value) {
  Guarded("TSlider.SetValue", 6, [&] {
    switch (index) {
      case kPosition:
        // Clamping comes before the comparison, so pushing past an end already reached counts as
        // no change and reports nothing. The value and the knob are updated before the report, so
        // a handler reads the new state.
        value = ClampBetween(value, RangeLow(), RangeHigh());
        if (value == position_) return;
        position_ = value;
        UpdateKnob(true);
        DoSlideChange(value, TSlideMode::smSet);
        return;
      case kPosTop:
      case kPosBottom: {
        int& bound = index == kPosTop ? posTop_ : posBottom_;
        // Position is left alone when a bound moves, even if it now lies outside the range, and
        // nothing is reported; only the knob is placed anew.
        if (value == bound) return;
        bound = value;
        UpdateKnob(true);
        return;
      }
      case kDX:
        // The limits of these three cases follow the widget's current size: at a width of 50 the
        // side margin is at most 16. The same value can therefore be stored differently before and
        // after a resize.
        value = ClampBetween(value, 0, width() / 3);
        if (value == dx_) return;
        dx_ = value;
        break;
      case kDY:
        value = ClampBetween(value, 1, height() / 4);
        if (value == dy_) return;
        dy_ = value;
        break;
      case kKnobHeight:
        value = ClampBetween(value, 4, height() / 2);
        if (value == knobHeight_) return;
        knobHeight_ = value;
        break;
      default:
        return;
    }
    update();
  });
}

int TSlider::GetKnobHeight() {
  const int result = knobHeight_;
  if (parentWidget()) FitKnobToFont();
  return result;
}

int TSlider::GetFontSize() const {
  return HasParentForm() ? canvasFont_.pointSize() : 10;
}

void TSlider::SetFontSize(int size) {
  if (!HasParentForm() || size <= 0) return;
  canvasFont_.setPointSize(size);
  FitKnobToFont();
}

void TSlider::FitKnobToFont() {
  if (!HasParentForm()) return;
  // The bold setting stays in canvasFont_, so the labels and the knob's text are measured and
  // drawn bold as well.
  canvasFont_.setBold(true);
  const int h = QFontMetrics(canvasFont_).height();
  // Both limits are even. A text height of 20 gives 24 and 28, so the default knob height of 16
  // becomes 24, and a height stored by SetValue lasts only if it lies between them.
  const int low = 2 * RoundEven(0.6 * h), high = 2 * RoundEven(0.7 * h);
  if (knobHeight_ < low) knobHeight_ = low;
  if (knobHeight_ > high) knobHeight_ = high;
}

bool TSlider::StepBy(int delta) {
  const int target = position_ + delta;
  // A step that would leave the range is refused whole, not cut short: at 8 in a range of 1 to 10,
  // a delta of 5 moves nothing.
  if (RangeLow() != RangeHigh() && (target < RangeLow() || target > RangeHigh())) return false;
  SetValue(kPosition, target);
  return true;
}

void TSlider::DoSlideChange(int position, TSlideMode mode) {
  // Catching here lets the caller finish: DragMove still stores the new position when the handler
  // throws.
  Guarded("TSlider.DoSlideChange", 9, [&] {
    if (OnSlideChange) OnSlideChange(this, position, mode);
  });
}

// ---- the knob's place ------------------------------------------------------

void TSlider::UpdateKnob(bool repaint) {
  // The distance is measured from the top, so the position is mirrored when the larger value
  // stands there. With PosTop 10, PosBottom 1 and Position 8, d is 3; a Span of 180 and a dy_ of 2
  // then put the knob's top at 2 + 180 * 2 / 9 = 42.
  const int d = posTop_ >= posBottom_ ? posTop_ + posBottom_ - position_ : position_;
  SetKnobTop(dy_ + MulDiv(Span(), d - RangeLow(), RangeHigh() - RangeLow()));
  if (repaint) update();
}

void TSlider::SetKnobTop(int top) {
  knobRect_.top = top;
  UpdateKnobRect();
}

void TSlider::UpdateKnobRect() {
  FitKnobToFont();
  knobRect_.bottom = knobRect_.top + knobHeight_;
  knobRect_.left = dx_;
  knobRect_.right = width() - dx_;
}

void TSlider::SplitCaption() {
  // Only the first bar splits: "0|100" puts 0 at the bottom and 100 at the top. Without a bar the
  // whole caption goes to the bottom.
  const size_t bar = caption_.find('|');
  if (bar != std::string::npos) {
    bottomLabel_ = caption_.substr(0, bar);
    topLabel_ = caption_.substr(bar + 1);
  } else {
    bottomLabel_ = caption_;
    topLabel_.clear();
  }
  trackTop_ = topLabel_.empty() ? 0 : TextHeight(topLabel_);
  trackBottom_ = bottomLabel_.empty() ? height() : height() - TextHeight(bottomLabel_);
}

int TSlider::TextHeight(const std::string&) const {
  // The height depends on the font alone; the text passed in plays no part.
  return QFontMetrics(canvasFont_).height();
}

std::string TSlider::KnobText() {
  // A handler replaces the whole text, so decimals_ has no effect when one is set.
  if (OnWriteKnob) return OnWriteKnob(this, position_, std::string());
  std::string text = std::to_string(position_);
  if (decimals_ > 0) {
    // The point is placed counting from the right: 1234 with two decimals becomes 12.34. The
    // comparison keeps the unsigned subtraction from wrapping when the text is shorter than the
    // decimals.
    const size_t at = text.size() > size_t(decimals_) ? text.size() - decimals_ : 0;
    text.insert(at, ".");
  }
  return text;
}

// ---- mouse and keys --------------------------------------------------------

void TSlider::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const QPoint p = event->position().toPoint();
  const TRect& k = knobRect_;
  // The right and bottom edges count as outside. Any button on the knob starts a drag, while
  // beside it only the left one starts stepping.
  if (p.x() >= k.left && p.x() < k.right && p.y() >= k.top && p.y() < k.bottom) {
    if (!dragging_) BeginKnobDrag(event->modifiers(), p.y());
    return;
  }
  if (event->button() == Qt::LeftButton && !repeating_) {
    Guarded("TSlider.MouseDown", 13, [&] { StartRepeat(p.y()); });
  }
}

void TSlider::BeginKnobDrag(Qt::KeyboardModifiers modifiers, int y) {
  // Only Shift or Ctrl held at the press makes a fine (half-speed) drag.
  fineDrag_ = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
  dragging_ = true;
  // Remembers where on the knob it was grabbed, so that DragMove can keep that point under the
  // pointer.
  grabOffset_ = y - knobRect_.top;
  lastReported_ = -1;
}

void TSlider::StartRepeat(int y) {
  if (!repeatTimer_) {
    repeatTimer_ = new QTimer(this);
    connect(repeatTimer_, &QTimer::timeout, this, [this] { RepeatTimerTick(); });
  }
  // Set back at each start because the ticks shorten it. A held press steps at once, again after
  // 500 ms and then every 100 ms.
  repeatTimer_->setInterval(kFirstRepeatMs);
  repeatTargetY_ = y;
  StepTowardTarget();
  repeating_ = true;
  repeatTimer_->start();
}

void TSlider::RepeatTimerTick() {
  // mouseMoveEvent can clear repeating_ while the timer still runs; such ticks do nothing until a
  // release stops it.
  if (!repeating_) return;
  Guarded("TSlider.RepeatTimerTick", 12, [&] {
    if (repeatTimer_ && repeatTimer_->interval() != kRepeatMs) repeatTimer_->setInterval(kRepeatMs);
    StepTowardTarget();
  });
}

void TSlider::StepTowardTarget() {
  const int up = posTop_ > posBottom_ ? 1 : -1;  // the value change of a step upward
  // No step is made once the target height lies within the knob, so the knob halts when it reaches
  // the pointer.
  if (repeatTargetY_ < knobRect_.top) {
    Guarded("TSlider.StepTowardTarget", 10, [&] { SetValue(kPosition, position_ + up); });
  } else if (repeatTargetY_ > knobRect_.top + knobHeight_) {
    Guarded("TSlider.StepTowardTarget", 11, [&] { SetValue(kPosition, position_ - up); });
  }
}

void TSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (dragging_) {
    DragMove(event->modifiers(), p.x(), p.y());
    return;
  }
  if (repeating_) {
    // The target follows the pointer while the left button is held. A move without the button ends
    // the stepping, which covers a release that never arrived here.
    if (event->buttons() & Qt::LeftButton) {
      repeatTargetY_ = p.y();
    } else {
      repeating_ = false;
    }
  }
  QWidget::mouseMoveEvent(event);
}

void TSlider::DragMove(Qt::KeyboardModifiers modifiers, int x, int y) {
  const int offset = y - knobRect_.top;
  try {
    const int top = knobRect_.top;
    // With the knob's top at 40, grabbed 5 below it, and the pointer now at 65, the offset is 25
    // and the new top 60. A fine drag covers half that way and gives 50.
    int newTop = fineDrag_ ? top + (offset - grabOffset_) / 2 : top + offset - grabOffset_;
    newTop = ClampBetween(newTop, dy_, height() - knobHeight_ - dy_);
    if (smooth_ && newTop != top) SetKnobTop(newTop);
    const int low = RangeLow(), high = RangeHigh(), span = Span();
    // A slider without travel gives -1 here: the value is kept in the range.
    int p = ClampBetween(low + MulDiv(high - low, newTop - dy_, span), low, high);
    // The knob top that matches the whole value p, taken before p is mirrored because it is
    // measured from the top. With a range of 1 to 10, a span of 180 and the knob 60 below dy_, p
    // is 4 and t is dy_ + 60; if PosTop is 10, p then becomes 7.
    const int t = dy_ + MulDiv(span, p - low, high - low);
    if (posTop_ > posBottom_) p = posTop_ + posBottom_ - p;
    if (p != lastReported_) {
      // The handler runs before position_ is stored, so it must take the new value from its
      // argument, not from Position().
      DoSlideChange(p, TSlideMode::smSet);
      // Stored directly, since SetValue would move a smoothly dragged knob to the exact place of
      // its value.
      position_ = p;
      update();
    }
    // Without smooth dragging the knob jumps from one value's place to the next.
    if (!smooth_ && t != knobRect_.top) {
      SetKnobTop(t);
      update();
    }
    lastReported_ = p;
  } catch (...) {
    // A failed move changes nothing more; the drag goes on.
  }
  // The y passed on is counted from the knob's top as it was before this move, while x is counted
  // from the widget's left edge.
  if (OnMouseMove) OnMouseMove(this, modifiers, x, offset);
}

void TSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    dragging_ = false;
    return;
  }
  repeating_ = false;
  if (repeatTimer_) repeatTimer_->stop();
  QWidget::mouseReleaseEvent(event);
}

void TSlider::keyPressEvent(QKeyEvent* event) {
  bool taken = false;
  // Up raises the value whichever end holds the larger one. A step refused at the end of the range
  // leaves the key to the base class.
  if (event->key() == Qt::Key_Up) taken = StepBy(1);
  if (event->key() == Qt::Key_Down) taken = StepDown(1);
  if (taken) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- painting ---------------------------------------------------------------

void TSlider::paintEvent(QPaintEvent*) {
  if (!HasParentForm()) return;
  QPainter canvas(this);
  try {
    Paint(canvas);
  } catch (...) {
    LogError("TSlider.Paint exception 1");
  }
}

void TSlider::Paint(QPainter& canvas) {
  if (!firstPaintDone_) {
    firstPaintDone_ = true;
    // This call fits the knob's height to the font first, because UpdateKnob reads Span() before
    // its own refit. No repaint is requested, as one is already running.
    UpdateKnobRect();
    UpdateKnob(false);
  }
  // Done before OnPaint so that a handler finds the labels and track ends up to date.
  SplitCaption();
  if (OnPaint) {
    OnPaint(this, canvas);
    return;
  }
  canvas.setFont(canvasFont_);
  canvas.setBrush(ToQColor(bgColor_));
  canvas.setPen(QPen(ToQColor(DarkenColor(bgColor_, 40)), 1));
  canvas.drawRect(0, 0, width() - 1, height() - 1);
  if ((pyramid_ || pyrami2_) && Tag < 300) PaintPyramid(canvas);
  PaintCentreLine(canvas);
  if (!caption_.empty()) PaintLabels(canvas);
  PaintKnob(canvas);
  PaintKnobCaption(canvas);
}

void TSlider::PaintPyramid(QPainter& canvas) {
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(ToQColor(pyramidColor_));
  // This shape wins when both flags are set. At a width of 50, w is 25 and q is 6, giving a
  // trapezoid from 19 to 31 at the top and from 6 to 44 at the bottom.
  if (pyrami2_) {
    const int w = width() / 2, q = w / 4, h = height();
    QPolygon shape;
    shape << QPoint(w - q, 1) << QPoint(w + q, 1) << QPoint(2 * w - q, h - 1) << QPoint(q, h - 1);
    canvas.drawPolygon(shape);
  } else {
    DrawArrowMark(canvas, TRect{2, 2, width() - 2, height() - 2}, 12, 0);
  }
}

void TSlider::PaintCentreLine(QPainter& canvas) {
  const bool shaded = pyramid_ || pyrami2_;
  const TColor c1 = shaded ? DarkenColor(pyramidColor_, 30) : 0x808080;
  const TColor c2 = shaded ? LightenColor(pyramidColor_, 30) : 0xE0E0E0;
  int upper, lower;
  if (pyramid_ && !pyrami2_) {
    upper = knobRect_.Height();
    lower = height() - knobRect_.Height();
  } else {
    upper = knobRect_.Height() / 2;
    lower = height() - knobRect_.Height() / 2;
  }
  upper = std::max(upper, trackTop_);
  lower = std::max(lower, trackBottom_);
  const int x = width() / 2;
  if (lower <= upper) return;
  // A darker and a lighter line side by side make the track look like a groove. drawLine includes
  // its end point, hence lower - 1.
  canvas.setPen(QPen(ToQColor(c1), 1));
  canvas.drawLine(x, upper, x, lower - 1);
  canvas.setPen(QPen(ToQColor(c2), 1));
  canvas.drawLine(x + 1, upper, x + 1, lower - 1);
}

void TSlider::PaintLabels(QPainter& canvas) {
  // The labels stand on the brush the steps before left.
  canvas.setPen(Qt::black);
  if (!bottomLabel_.empty()) {
    TextOutAnchored(canvas, width() / 2, height() - 3, QString::fromUtf8(bottomLabel_), 12);
  }
  if (!topLabel_.empty()) {
    TextOutAnchored(canvas, width() / 2, 2, QString::fromUtf8(topLabel_), 6);
  }
}

void TSlider::PaintKnob(QPainter& canvas) {
  const TRect r = knobRect_;
  const int radius = r.Height() / 4;
  canvas.setBrush(ToQColor(knobColor_));
  canvas.setPen(QPen(ToQColor(DarkenColor(knobColor_, 60)), 1));
  // A one-pixel outline reaches one pixel beyond the rectangle's size, so the size is reduced by
  // one to stay within the knob.
  canvas.drawRoundedRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), radius, radius);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(ToQColor(LightenColor(knobColor_, 30)), 1));
  canvas.drawRoundedRect(QRect(r.left + 1, r.top + 1, r.Width() - 3, r.Height() - 3), radius,
                         radius);
}

void TSlider::PaintKnobCaption(QPainter& canvas) {
  const QString text = QString::fromUtf8(KnobText());
  QFontMetrics metrics(canvasFont_);
  const int x = (width() - metrics.horizontalAdvance(text)) / 2;
  const int y = (knobRect_.top + knobRect_.bottom) / 2 - metrics.height() / 2 - 1;
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);
  // drawText expects the baseline, so the ascent is added to the text's top.
  canvas.drawText(x, y + metrics.ascent(), text);
}

}  // namespace orv
