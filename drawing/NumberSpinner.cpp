/*
 * Draws a number with a caption, an optional check box and a minus and a plus button that repeat
 * while held. A click goes through ButtonClick to Increment or Decrement and on to SetNumber,
 * which clamps, repaints and calls OnChange. Setters that affect the frame or the buttons call
 * LayoutButtons, which also sets textLeft_, the start of the caption. The text is put together at
 * each painting from the caption, the number and OnCustomWrite. TNoteSpinner shows a note name as
 * the number and lets the last direction choose between sharp and flat.
 */
#include "drawing/NumberSpinner.h"

#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <cstdlib>

#include "drawing/FocusMark.h"
#include "drawing/ScanTypes.h"
#include "foundation/SpinnerRegistry.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/KeyStates.h"

namespace orv {
namespace {

constexpr TColor kGrayText = 0x808080;
// Room above and below one line of caption.
constexpr int kLinePadding = 12;

// The two glyph images of a button side by side: enabled left, disabled right.
QIcon MakeBarGlyph(int size, bool plus) {
  // Size 20 gives a glyph of u = 2 * 5 = 10 pixels with bars t = 2 thick. Both are even, so the
  // bars sit exactly in the middle. A size of 2 or less gives an empty icon, and a thickness of 0
  // is drawn as 1.
  int u = 2 * RoundEven(size * 0.25);
  if (u <= 0) return {};
  int t = (u / 4) & ~1;
  QImage picture(2 * u, u, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  for (int half = 0; half < 2; ++half) {
    QColor color = ToQColor(half == 0 ? clBlack : kGrayText);
    int x0 = half * u;
    p.fillRect(QRect(x0, u / 2 - t / 2, u, std::max(1, t)), color);
    if (plus) p.fillRect(QRect(x0 + u / 2 - t / 2, 0, std::max(1, t), u), color);
  }
  p.end();
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(picture.copy(0, 0, u, u)), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(picture.copy(u, 0, u, u)), QIcon::Disabled);
  return icon;
}

}  // namespace

// ---- TTimerSpeedBtn --------------------------------------------------------

TTimerSpeedBtn::TTimerSpeedBtn(QWidget* parent) : QToolButton(parent) {
  setAutoRepeatDelay(kRepeatDelay);
  setAutoRepeatInterval(kRepeatInterval);
  setAutoRaise(true);
  // Reached by Tab and pressed by Space; a click leaves the keyboard where it was.
  setFocusPolicy(Qt::TabFocus);
}

void TTimerSpeedBtn::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (hasFocus()) {
    QPainter painter(this);
    DrawFocusMark(painter, rect());
  }
  // The mark above follows the keyboard focus; the style's frame below depends on ShowFocusRect
  // alone.
  if (!ShowFocusRect) return;
  QStylePainter p(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = rect().adjusted(3, 3, -3, -3);
  if (isDown()) option.rect.translate(1, 1);
  p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

// ---- TCustomNumberSpinner --------------------------------------------------

TCustomNumberSpinner::TCustomNumberSpinner(QWidget* parent) : QWidget(parent) {
  // Qt holds back the resize event of a widget that is not shown yet, so LayoutButtons does not
  // run before the buttons exist.
  resize(80, 20);
  setAutoFillBackground(false);
  auto makeButton = [this](const char* name, int tag) {
    auto* button = new TTimerSpeedBtn(this);
    button->setObjectName(name);
    button->Tag = tag;
    button->move(button->x(), 0);
    // With auto-repeat Qt emits clicked again and again while the button is held, so the spinner
    // needs no timer.
    button->setAutoRepeat(true);
    connect(button, &QToolButton::clicked, this, [this, button] { ButtonClick(button); });
    return button;
  };
  // Minus first: Tab goes through them as they stand, left to right.
  minusButton_ = makeButton("Minus", -1);
  plusButton_ = makeButton("Plus", 1);
  LayoutButtons();
  UpdateButtons();
  RegisterSpinner(this);
}

TCustomNumberSpinner::~TCustomNumberSpinner() {
  UnregisterSpinner(this);
}

void TCustomNumberSpinner::Loaded() {
  LayoutButtons();
  NotifySpinnerChange(this);
}

void TCustomNumberSpinner::Changed() {
  if (OnChange) OnChange(this);
}

// A maximum that is not above the minimum means no limits: 15 becomes 10 within 1..10 but stays 15
// with 0..0.
void TCustomNumberSpinner::ClampNumber() {
  if (numberMax_ <= numberMin_) return;
  if (number_ <= numberMin_) number_ = numberMin_;
  if (number_ >= numberMax_) number_ = numberMax_;
}

// OnChange runs even when the number stays the same, so a handler that calls SetNumber
// unconditionally would recurse without end.
void TCustomNumberSpinner::SetNumber(int value) {
  number_ = value;
  ClampNumber();
  update();
  Changed();
}

// New limits can change the number without a call of OnChange. While the limits are set one after
// the other, a passing state such as 20..10 counts as no limits and leaves the number alone.
void TCustomNumberSpinner::SetNumberMin(int value) {
  numberMin_ = value;
  ClampNumber();
  update();
}

void TCustomNumberSpinner::SetNumberMax(int value) {
  numberMax_ = value;
  ClampNumber();
  update();
}

void TCustomNumberSpinner::SetNumberPadding(int value) {
  numberPadding_ = std::clamp(value, 0, 20);
  update();
}

void TCustomNumberSpinner::SetComma(int value) {
  comma_ = value;
  update();
}

void TCustomNumberSpinner::SetPlusIfPositive(bool value) {
  plusIfPositive_ = value;
  update();
}

void TCustomNumberSpinner::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void TCustomNumberSpinner::SetCanDisable(bool value) {
  canDisable_ = value;
  // Its check box is reached by Tab and switched by Space.
  setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
  UpdateButtons();
  update();
}

// A handler of OnChange already sees the new state, while the buttons and FontColor are brought in
// line only after it. The early return keeps OnChange to real changes.
void TCustomNumberSpinner::SetDisabled(bool value) {
  if (disabled_ == value) return;
  disabled_ = value;
  Changed();
  UpdateButtons();
  if (canDisable_) update();
}

void TCustomNumberSpinner::SetEnabled2(bool value) {
  setEnabled(value);
  UpdateButtons();
  update();
}

void TCustomNumberSpinner::SetLeftMargin(int value) {
  leftMargin_ = value;
  update();
}

// With square buttons beside the caption LayoutButtons replaces this width by the inner height.
void TCustomNumberSpinner::SetButtonWidth(int value) {
  buttonWidth_ = value;
  LayoutButtons();
}

void TCustomNumberSpinner::SetLefty(bool value) {
  lefty_ = value;
  LayoutButtons();
  update();
}

void TCustomNumberSpinner::SetBorderLine(bool value) {
  borderLine_ = value;
  LayoutButtons();
  update();
}

void TCustomNumberSpinner::SetSquareButtons(bool value) {
  squareButtons_ = value;
  LayoutButtons();
  update();
}

void TCustomNumberSpinner::SetButtonsBelow(bool value) {
  if (value == buttonsBelow_) return;
  buttonsBelow_ = value;
  LayoutButtons();
  update();
}

// Is 0 while the buttons stand beside the caption, so callers can subtract it in either layout.
int TCustomNumberSpinner::ButtonRowHeight() const {
  return buttonsBelow_ ? std::min(buttonWidth_, height() - 2 * FrameWidth()) : 0;
}

void TCustomNumberSpinner::SetBorderLineEnabled(TColor color) {
  borderLineEnabled_ = color;
  update();
}

void TCustomNumberSpinner::SetBorderLineDisabled(TColor color) {
  borderLineDisabled_ = color;
  update();
}

// The disabled state greys the buttons only if canDisable_ is set as well. FontColor is
// overwritten here, so a colour set from outside lasts until the next call.
void TCustomNumberSpinner::UpdateButtons() {
  bool on = isEnabled() && !(canDisable_ && disabled_);
  plusButton_->setEnabled(on);
  minusButton_->setEnabled(on);
  FontColor = on ? clBlack : kGrayText;
}

// The line gives way to a bevel or a single border. FrameWidth counts it only when it is drawn, so
// the layout has to be renewed when borderLine_ changes.
bool TCustomNumberSpinner::DrawsBorderLine() const {
  return borderLine_ && BevelOuter == TBevelCut::bvNone && BevelInner == TBevelCut::bvNone &&
         !BorderStyleSingle;
}

int TCustomNumberSpinner::FrameWidth() const {
  return BorderWidth + (BevelOuter != TBevelCut::bvNone ? 1 : 0) +
         (BevelInner != TBevelCut::bvNone ? 1 : 0) + (DrawsBorderLine() ? 1 : 0);
}

void TCustomNumberSpinner::LayoutButtons() {
  int w = width();
  int m = FrameWidth();
  int h = height() - 2 * m;
  int bw = buttonWidth_;
  // Below the caption the row height already comes from buttonWidth_; the full inner height as
  // width would let the row cover the caption.
  if (squareButtons_ && !buttonsBelow_) {
    bw = h;
    buttonWidth_ = h;
  }
  // Under the caption the buttons take the bottom of the spinner.
  const int top = buttonsBelow_ ? height() - m - ButtonRowHeight() : m;
  if (buttonsBelow_) h = ButtonRowHeight();
  plusButton_->setGeometry(0, top, bw, h);
  minusButton_->setGeometry(0, top, bw, h);
  // With width 80, no frame and buttons 20 wide, minus lands at 40 and plus at 60, and the text
  // starts at 0. Lefty puts them at 0 and 20, and the text starts at 40.
  if (!lefty_) {
    plusButton_->move(w - bw - m, top);
    minusButton_->move(w - bw - m - bw, top);
    textLeft_ = m;
  } else {
    minusButton_->move(m, top);
    plusButton_->move(m + bw, top);
    textLeft_ = buttonsBelow_ ? m : m + 2 * bw + m;
  }
  MakeGlyphs();
}

void TCustomNumberSpinner::MakeGlyphs() {
  int s = std::min(minusButton_->width(), minusButton_->height());
  // Has to be the same formula as in MakeBarGlyph, so that the icon size equals the pixels drawn.
  int u = 2 * RoundEven(s * 0.25);
  plusButton_->setIcon(MakeBarGlyph(s, true));
  minusButton_->setIcon(MakeBarGlyph(s, false));
  plusButton_->setIconSize(QSize(u, u));
  minusButton_->setIconSize(QSize(u, u));
}

void TCustomNumberSpinner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutButtons();
}

// Asked again for each repeat of a held button, so pressing Shift or Ctrl meanwhile changes the
// step.
int TCustomNumberSpinner::GetStepKind() const {
  bool ctrl = IsCtrlDown();
  bool shift = IsShiftDown();
  if (ctrl && shift) return 3;
  if (ctrl) return 2;
  if (shift) return 1;
  return 0;
}

int TCustomNumberSpinner::StepOf(int kind) const {
  switch (kind) {
    case 3:
      return IncrementPage3;
    case 2:
      return IncrementPage2;
    case 1:
      return IncrementPage;
    default:
      return IncSize;
  }
}

// OnButtonClick runs before the step and can prevent it by setting its last argument.
void TCustomNumberSpinner::ButtonClick(QObject* sender) {
  if (OnButtonClick) {
    bool aborted = false;
    OnButtonClick(this, sender, aborted);
    if (aborted) return;
  }
  if (sender == plusButton_) Increment(GetStepKind());
  if (sender == minusButton_) Decrement(GetStepKind());
}

// The wrap happens only from the limit: with 0..10, a step of 4 and Loop, 8 is clamped to 10 and
// the next click gives 0. Without Loop a click at the maximum changes nothing and OnChange is not
// called.
void TCustomNumberSpinner::Increment(int kind) {
  lastInc_ = 1;
  if (number_ >= numberMax_ && numberMin_ < numberMax_) {
    if (Loop) SetNumber(numberMin_);
    return;
  }
  SetNumber(number_ + StepOf(kind));
}

// Without limits both tests are skipped and the number can go below numberMin_. With limits, a
// number at the minimum wraps to the maximum with Loop and otherwise stays, without a call of
// OnChange.
void TCustomNumberSpinner::Decrement(int kind) {
  lastInc_ = -1;
  if (numberMin_ < numberMax_) {
    if (number_ == numberMin_ && Loop) {
      SetNumber(numberMax_);
      return;
    }
    if (number_ <= numberMin_) return;
  }
  SetNumber(number_ - StepOf(kind));
}

std::string TCustomNumberSpinner::GetNumberText() const {
  // Widened first, because the smallest int has no positive counterpart in int.
  std::string s = std::to_string(std::llabs(static_cast<long long>(number_)));
  // comma_ is the number of decimals: 5 with comma_ = 2 is filled up to 005 and becomes 0.05. The
  // sign is added afterwards so that no zero lands in front of it.
  if (comma_ > 0) {
    while (static_cast<int>(s.size()) <= comma_) s.insert(0, "0");
    s.insert(s.size() - comma_, ".");
  }
  if (number_ < 0) {
    // Zero gets the plus as well.
    s.insert(0, "-");
  } else if (plusIfPositive_) {
    s.insert(0, "+");
  }
  while (numberPadding_ > 0 && static_cast<int>(s.size()) < numberPadding_) s.insert(0, " ");
  return s;
}

// Only the first {1} is replaced. A caption without it is not shown at all: the number stands
// alone. At most 100 bytes after the placeholder are kept.
std::string TCustomNumberSpinner::CaptionWith(const std::string& number_text) const {
  const size_t p = caption_.find("{1}");
  if (p == std::string::npos) return number_text;
  return caption_.substr(0, p) + number_text + caption_.substr(p + 3, 100);
}

// The mark ((s)) makes a plural: "{1} bar((s))" reads "1 bar" for 1 and "3 bars" for 3. The search
// ignores case, but the letter keeps its own. OnCustomWrite runs first, so its text may contain
// the mark too.
std::string TCustomNumberSpinner::GetCaptionText() {
  std::string text = CaptionWith(GetNumberText());
  if (OnCustomWrite) OnCustomWrite(this, text);
  size_t q = UpperCaseAscii(text).find("((S))");
  if (q != std::string::npos) {
    if (number_ == 1) {
      text.erase(q, 5);
    } else {
      // The closing brackets go first; removing the opening ones before them would shift their
      // position.
      text.erase(q + 3, 2);
      text.erase(q, 2);
    }
  }
  return text;
}

int TCustomNumberSpinner::OneLineHeight() const {
  return fontMetrics().height() + kLinePadding;
}

// The check box is a square derived from this height. With wrapping it is held to one line, or the
// box would grow with the caption.
int TCustomNumberSpinner::CheckBoxBasis() const {
  const int band = height() - ButtonRowHeight();
  return WrapsCaption ? std::min(band, OneLineHeight()) : band;
}

// Without bevel or border line, a height of 24 gives an inset of 24 / 8 = 3 and a box from 3 to 21
// in both directions. Right and bottom are exclusive.
TRect TCustomNumberSpinner::ComputeCheckRect() const {
  if (!canDisable_) return {};
  const int h = CheckBoxBasis();
  const int inset = (BevelOuter != TBevelCut::bvNone ? BevelWidth : 0) +
                    (BevelInner != TBevelCut::bvNone ? BevelWidth : 0) + (borderLine_ ? 1 : 0) +
                    std::max(2, h / 8);
  // Beside wrapped lines the box stays level with their middle.
  const int top = (height() - ButtonRowHeight() - h) / 2;
  return {inset, top + inset, h - inset, top + h - inset};
}

int TCustomNumberSpinner::CaptionLeft() const {
  const int check = canDisable_ ? ComputeCheckRect().right + std::max(2, CheckBoxBasis() / 8) : 0;
  return textLeft_ + leftMargin_ + check;
}

QRect TCustomNumberSpinner::CaptionRect() const {
  const int m = FrameWidth();
  const int left = CaptionLeft();
  // The two buttons take room on the right only when they stand there beside the caption.
  const int right = lefty_ || buttonsBelow_ ? width() - m : width() - m - 2 * buttonWidth_;
  return {left, m, std::max(0, right - left), std::max(0, height() - 2 * m - ButtonRowHeight())};
}

QString TCustomNumberSpinner::WrappedCaption() {
  // The blank a caption may start with to keep clear of the check box would
  // indent only its first line.
  return QString::fromStdString(GetCaptionText()).trimmed();
}

// Measures with the width and the wrapping that paintEvent uses, so the height fits the lines
// drawn. The width is kept at 1 or more for a spinner without room.
int TCustomNumberSpinner::CaptionLinesHeight() {
  const QRect room = CaptionRect();
  return fontMetrics()
      .boundingRect(QRect(0, 0, std::max(1, room.width()), 0), Qt::TextWordWrap, WrappedCaption())
      .height();
}

void TCustomNumberSpinner::keyPressEvent(QKeyEvent* event) {
  if (canDisable_ && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // Repeats of a held Space are swallowed, so one press switches once.
    if (!event->isAutoRepeat()) SetDisabled(!disabled_);
    return;
  }
  QWidget::keyPressEvent(event);
}

// The focus mark is part of paintEvent, so gaining and losing the keyboard both need a repaint.
void TCustomNumberSpinner::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TCustomNumberSpinner::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TCustomNumberSpinner::mousePressEvent(QMouseEvent* event) {
  // Computed afresh, since checkRect_ is set only by painting and may lag behind the layout.
  TRect r = ComputeCheckRect();
  QPoint pt = event->position().toPoint();
  if (canDisable_ && pt.x() >= r.left && pt.x() < r.right && pt.y() >= r.top && pt.y() < r.bottom) {
    SetDisabled(!disabled_);
    return;
  }
  QWidget::mousePressEvent(event);
}

namespace {

// Moves r inwards by one pixel for each ring, so the caller goes on painting inside the bevel. A
// lowered bevel is dark at the top left, any other light there.
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone) return;
  QColor shadow = ToQColor(0x808080), light = ToQColor(0xFFFFFF);
  QColor topLeft = cut == TBevelCut::bvLowered ? shadow : light;
  QColor bottomRight = cut == TBevelCut::bvLowered ? light : shadow;
  for (int i = 0; i < width; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace

// The frames are painted from the outside in, each shrinking r, and the fill takes what is left.
// The border line and the focus mark come last, so that neither the fill nor the text covers them.
void TCustomNumberSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  DrawBevel(p, r, BevelOuter, BevelWidth);
  for (int i = 0; i < BorderWidth; ++i) {
    p.setPen(ToQColor(Color));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel larger than its size, hence the -1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  DrawBevel(p, r, BevelInner, BevelWidth);
  p.fillRect(r, ToQColor(0xF0FFFF));

  checkRect_ = ComputeCheckRect();
  if (canDisable_) {
    QRect box(checkRect_.left, checkRect_.top, checkRect_.Width(), checkRect_.Height());
    p.setBrush(Qt::white);
    p.setPen(QPen(ToQColor(isEnabled() ? clBlack : 0x808080), 1));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (!disabled_) {
      const TRect& c = checkRect_;
      QPen tick(ToQColor(isEnabled() ? clBlack : 0x808080), 3);
      p.setPen(tick);
      // For a box from 3 to 21 the tick runs from (6, 11) through (10, 17) to (17, 7).
      QPoint pts[3] = {{c.left + 3, (c.top + c.bottom) / 2 - 1},
                       {(c.left + c.right) / 2 - 2, c.bottom - 4},
                       {c.right - 4, c.top + 4}};
      p.drawPolyline(pts, 3);
    }
  }

  p.setFont(font());
  QFontMetrics fm(font());
  p.setPen(ToQColor(FontColor));
  if (WrapsCaption) {
    p.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               WrappedCaption());
  } else {
    QString text = QString::fromStdString(GetCaptionText());
    int g = fm.height();
    const QRect band = buttonsBelow_ ? CaptionRect() : r;
    int top = (band.top() + band.bottom() + 1 - g) / 2;
    int bottom = top + g;
    int y = (top + bottom - fm.height()) / 2;
    // drawText takes the baseline, so the ascent is added to the top of the line.
    p.drawText(CaptionLeft(), y + fm.ascent(), text);
  }

  if (DrawsBorderLine()) {
    p.setPen(ToQColor(isEnabled() ? borderLineEnabled_ : borderLineDisabled_));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
  // The keyboard's mark round the check box and the caption it switches.
  if (hasFocus()) {
    const QRect caption = CaptionRect();
    DrawFocusMark(
        p, QRect(0, 0, caption.right() + 1, buttonsBelow_ ? caption.bottom() + 1 : height()));
  }
}

// ---- TNoteSpinner ------------------------------------------------------------

TNoteSpinner::TNoteSpinner(QWidget* parent) : TCustomNumberSpinner(parent) {}

void TNoteSpinner::SetNoteType(TNoteType type) {
  noteType_ = type;
  update();
}

void TNoteSpinner::SetShowOctave(bool value) {
  showOctave_ = value;
  update();
}

void TNoteSpinner::SetOctaveOffset(int value) {
  octaveOffset_ = value;
  update();
}

// Only the black keys depend on the flag; of the white keys, pitch class 5 counts as flat and the
// others as sharp.
bool TNoteSpinner::Sharp() const {
  switch (PitchClass(Number())) {
    case 0:
    case 2:
    case 4:
    case 7:
    case 9:
    case 11:
      return true;
    case 5:
      return false;
    default:
      return sharpFlag_;
  }
}

void TNoteSpinner::SetSharp(bool value) {
  sharpFlag_ = value;
  update();
}

std::string TNoteSpinner::GetNumberText() const {
  std::string s;
  FormatNoteName(Number(), sharpFlag_, false, noteType_, s);
  // The octave is added here and not by FormatNoteName, so that octaveOffset_ can shift it: note
  // 61 shows octave 5 + 0 - 1 = 4 with offset 0 and 5 with offset 1.
  if (showOctave_) s += std::to_string(Number() / 12 + octaveOffset_ - 1);
  return s;
}

// The step kind is ignored, so Shift and Ctrl make no difference and the step is IncSize. The flag
// is set first because the base method may call OnChange, whose handler can already ask for the
// name.
void TNoteSpinner::Increment(int) {
  sharpFlag_ = true;
  TCustomNumberSpinner::Increment(0);
}

void TNoteSpinner::Decrement(int) {
  sharpFlag_ = false;
  // Without limits the number stops at 0: with IncSize = 3, a 2 goes to 0 and not to -1.
  if (NumberMax() <= NumberMin() && Number() - IncSize < 0) {
    SetNumber(0);
    return;
  }
  TCustomNumberSpinner::Decrement(0);
}

}  // namespace orv
