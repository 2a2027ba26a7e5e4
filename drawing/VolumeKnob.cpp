/*
 * Draws a round knob with a pointer and a caption, and turns it by mouse or keyboard. Vertical
 * drags and keys change the first position, while a horizontal drag begun with Shift can change
 * the second. Both setters clamp, drop unchanged values and otherwise call OnChange and ask for a
 * repaint. Geometry() is worked out anew from the widget's size whenever it is needed, so the
 * dial, the label and the font choice agree without stored layout. DrawDotNumber is separate and
 * paints numbers from a dot table.
 */
#include "drawing/VolumeKnob.h"
#include "foundation/TextHelpers.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "drawing/ScanLines.h"

namespace orv {

namespace {

// Shortens a caption by its last character (both halves of a surrogate pair).
void DropLastCharacter(QString& text) {
  if (text.isEmpty()) return;
  int cut = text.size() - 1;
  if (cut > 0 && text.at(cut).isLowSurrogate()) --cut;
  text.truncate(cut);
}

}  // namespace

// A step is a twentieth of the range, but at least 1: 0 to 100 gives 5 and a page step of 20,
// while 0 to 10 gives 1. The result may lie outside the range, so the caller must clamp it. Other
// keys give no value, which lets the caller pass them on.
std::optional<int> TurnedByKey(int key, int position, int min, int max) {
  const int step = std::max(1, (max - min) / 20);
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Right:
      return position + step;
    case Qt::Key_Down:
    case Qt::Key_Left:
      return position - step;
    case Qt::Key_PageUp:
      return position + 4 * step;
    case Qt::Key_PageDown:
      return position - 4 * step;
    case Qt::Key_Home:
      return min;
    case Qt::Key_End:
      return max;
    default:
      return std::nullopt;
  }
}

TVolumeKnob::TVolumeKnob(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the knob; the arrow keys turn it.
  setFocusPolicy(Qt::TabFocus);
  resize(36, 38);
}

void TVolumeKnob::SetColor(TColor color) {
  color_ = color;
  update();
}

void TVolumeKnob::SetColor1(TColor color) {
  color1_ = color;
  FlushCache();
}

void TVolumeKnob::SetColor2(TColor color) {
  color2_ = color;
  FlushCache();
}

void TVolumeKnob::SetColorBorder(TColor color) {
  colorBorder_ = color;
  FlushCache();
}

void TVolumeKnob::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  update();
}

void TVolumeKnob::SetPositionIndicator(TPositionIndicator value) {
  indicator_ = value;
  update();
}

void TVolumeKnob::SetRadius1(int value) {
  if (value == radius1_) return;
  radius1_ = value;
  update();
}

void TVolumeKnob::SetRadius2(int value) {
  if (value == radius2_) return;
  radius2_ = value;
  update();
}

int TVolumeKnob::GetPosition1() const {
  // The stored value was clamped to the limits in force when it was set; clamping again keeps the
  // result in range if Min1 or Max1 has changed since.
  return ClampBetween(position1_, Min1, Max1);
}

void TVolumeKnob::SetPosition1(int value) {
  // Clamped before the comparison, so turning further at an end does not call OnChange again.
  value = ClampBetween(value, Min1, Max1);
  if (value == position1_) return;
  position1_ = value;
  DoChange();
}

void TVolumeKnob::SetPosition2(int value) {
  value = ClampBetween(value, Min2, Max2);
  if (value == position2_) return;
  position2_ = value;
  DoChange();
}

void TVolumeKnob::SetWritePosition(bool value) {
  writePosition_ = value;
  update();
}

void TVolumeKnob::SetExternalIndicators(int value) {
  if (value == externalIndicators_) return;
  externalIndicators_ = value;
  if (value >= 0) FlushCache();
}

void TVolumeKnob::SetLabelHeightPercent(int value) {
  if (value == labelHeightPercent_) return;
  labelHeightPercent_ = value;
  update();
}

void TVolumeKnob::SetMarginPercent(int value) {
  if (value == marginPercent_) return;
  marginPercent_ = value;
  update();
}

// Lowers the size point by point until a line fits the label's height, but stops at 6 even if it
// does not fit. A font sized in pixels reports no point size and starts from 30.
QFont TVolumeKnob::LabelFont() const {
  const TKnobGeometry g = Geometry();
  QFont f = font();
  // No larger than the knob's own font, which its owner may set to the
  // captions' size beside it.
  int size = f.pointSize() > 0 ? std::min(30, f.pointSize()) : 30;
  f.setPointSize(size);
  while (QFontMetrics(f).height() > g.Label.Height() && size > 6) f.setPointSize(--size);
  return f;
}

QSize TVolumeKnob::SizeForCaption(const QFont& caption, int height, int least_width) const {
  constexpr int kCaptionFrame = 4;
  const int text = QFontMetrics(caption).horizontalAdvance(QString::fromStdString(caption_));
  // A text 60 wide, a height of 40 and a margin of 10 percent give 60 + 2 * (4 + 4) = 76.
  // Geometry() takes its margin from the smaller side, so it is no wider than the one allowed for
  // here.
  return {std::max(least_width, text + 2 * (height * marginPercent_ / 100 + kCaptionFrame)),
          height};
}

void TVolumeKnob::FitCaption(const QFont& caption, int height, int least_width) {
  const QSize size = SizeForCaption(caption, height, least_width);
  // The height between the margins, as Geometry() computes it. It is the divisor below, so the
  // height must leave room between the margins.
  const int inside =
      size.height() - 2 * (std::min(size.width(), size.height()) * marginPercent_ / 100);
  // The label's share of the knob, rounded up so that the caption's line fits.
  const int label = (QFontMetrics(caption).height() + 1) * 100;
  // With 40 pixels inside and a line height of 12, label is 1300 and the share becomes 33 percent,
  // which Geometry() turns back into 13 pixels. Rounding down would give 32 percent and only 12,
  // losing the spare pixel.
  SetLabelHeightPercent((label + inside - 1) / inside);
  if (font() != caption) setFont(caption);
  if (this->size() != size) resize(size);
}

void TVolumeKnob::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void TVolumeKnob::DoChange() {
  if (OnChange) OnChange(this);
  update();
}

void TVolumeKnob::FlushCache() {
  // No picture is kept between paints, so a repaint is enough to show new colours.
  update();
}

// The picture is painted opaque, so a colour of clNone must be replaced by a real one: the
// parent's background, or white without a parent.
TColor TVolumeKnob::BackgroundColor() const {
  if (color_ != clNone) return color_;
  const QWidget* parent = parentWidget();
  if (!parent) return clWhite;
  return FromQColor(parent->palette().color(parent->backgroundRole()));
}

// Splits the area inside the margins into a square dial above and a label below, which is moved
// down by half a margin. For 60 x 80 with a margin of 10 percent and a label of 25, m is 6 and lt
// is 57. The 48 x 51 rest is cut to 48 x 48, giving the centre (30, 32) and the radius 24.
TKnobGeometry TVolumeKnob::Geometry() const {
  const int W = width(), H = height();
  const int m = std::min(W, H) * marginPercent_ / 100;
  const TRect r1{m, m, W - m, H - m};
  const int lt = r1.bottom - (r1.bottom - r1.top) * labelHeightPercent_ / 100;
  TKnobGeometry g;
  g.Knob = {r1.left, r1.top, r1.right, lt};
  g.Label = {r1.left, lt + m / 2, r1.right, r1.bottom + m / 2};
  TRect& k = g.Knob;
  // The longer side loses one pixel at a time, alternating between its two edges, so the square
  // stays centred to within a pixel.
  while (k.Height() < k.Width()) {
    if (k.Width() % 2 != 0) {
      ++k.left;
    } else {
      --k.right;
    }
  }
  while (k.Height() > k.Width()) {
    if (k.Height() % 2 != 0) {
      ++k.top;
    } else {
      --k.bottom;
    }
  }
  g.Center = {(k.left + k.right) / 2, (k.top + k.bottom) / 2};
  g.Radius = (k.right - k.left) / 2;
  return g;
}

void TVolumeKnob::PointerEnds(const TKnobGeometry& g, TPoint& s, TPoint& e) const {
  // The minimum points to the lower left; the value sweeps clockwise over the
  // top to the lower right at the maximum.
  double fraction = 0;
  // With equal limits the fraction stays 0 and the division is avoided; the pointer then shows the
  // minimum.
  if (Max1 != Min1) fraction = double(GetPosition1() - Min1) / double(Max1 - Min1);
  // Screen y grows downwards, so growing angles run clockwise. The sweep is 270 degrees from 135,
  // and a fraction of 0.5 gives 270 degrees, straight up.
  const double a = fraction * 1.5 * std::numbers::pi + 0.75 * std::numbers::pi;
  const TPoint c = g.Center;
  const int r = g.Radius;
  // Both ends are in doubled coordinates, which keeps half pixels in whole numbers. The start lies
  // a quarter of the way from the centre to the outer end.
  e = {RoundEven(2 * (c.x + (r - 1) * std::cos(a))), RoundEven(2 * (c.y + (r - 1) * std::sin(a)))};
  s = {((2 * c.x) * 75 + e.x * 25) / 100, ((2 * c.y) * 75 + e.y * 25) / 100};
}

void TVolumeKnob::PaintKnob(QPainter& canvas) {
  const int W = width(), H = height();
  if (W <= 0 || H <= 0) return;
  const TKnobGeometry g = Geometry();
  TPoint s, e;
  PointerEnds(g, s, e);

  QImage picture(W, H, QImage::Format_ARGB32);
  {
    auto surface = TScanLines::Create(picture);
    const TScanColor border = ColorToColor32(colorBorder_);
    surface->Fill(ColorToColor32(BackgroundColor()));
    surface->DrawCircle(g.Center, 1.6, g.Radius, border, ColorToColor32(color1_));
    // Halving undoes the doubled coordinates of PointerEnds.
    surface->LineAA(s.x / 2.0, s.y / 2.0, e.x / 2.0, e.y / 2.0, border);
    surface->EndUpdate();
  }
  QImage opaque = picture.convertToFormat(QImage::Format_RGB888);

  if (!caption_.empty()) {
    QPainter p(&opaque);
    const QFont f = LabelFont();
    QFontMetrics metrics(f);
    QString text = QString::fromUtf8(caption_);
    // A caption that is too wide loses characters from its end until it fits, and may vanish
    // altogether.
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > g.Label.Width()) {
      DropLastCharacter(text);
    }
    if (!text.isEmpty()) {
      p.setFont(f);
      p.setPen(Qt::black);
      const int x = g.Label.left + (g.Label.Width() - metrics.horizontalAdvance(text)) / 2;
      const int y = g.Label.top + (g.Label.Height() - metrics.height()) / 2;
      p.drawText(x, y + metrics.ascent(), text);
    }
  }
  canvas.drawImage(0, 0, opaque);
}

void TVolumeKnob::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintKnob(canvas);
  if (hasFocus()) DrawFocusMark(canvas, rect());
}

bool TVolumeKnob::event(QEvent* event) {
  // The arrows turn the knob before the page around it scrolls or answers.
  if (isEnabled() && ClaimShortcutOverride(event, [](const QKeyEvent& key) {
        // Only plain arrows are claimed. With Ctrl or Alt held they stay free for shortcuts, and
        // the paging, Home and End keys reach keyPressEvent without a claim.
        const int code = key.key();
        return (code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_Left ||
                code == Qt::Key_Right) &&
               !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      }))
    return true;
  return QWidget::event(event);
}

void TVolumeKnob::keyPressEvent(QKeyEvent* event) {
  const std::optional<int> turned =
      isEnabled() ? TurnedByKey(event->key(), GetPosition1(), Min1, Max1) : std::nullopt;
  if (!turned) return QWidget::keyPressEvent(event);
  // The setter clamps the result. At an end nothing changes, yet the key still counts as used and
  // does not go to the parent.
  SetPosition1(*turned);
}

void TVolumeKnob::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TVolumeKnob::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TVolumeKnob::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  const QPoint p = event->position().toPoint();
  downX_ = p.x();
  downY_ = p.y();
  // Moves are measured from the press and these start values, not from the previous move, so
  // rounding errors do not add up.
  startPosition1_ = GetPosition1();
  startPosition2_ = position2_;
  dragging_ = true;
  // The second position can be dragged only when its radius is the larger; otherwise Shift has no
  // effect.
  if ((event->modifiers() & Qt::ShiftModifier) && radius2_ > radius1_) {
    dragMode_ = "WE";
    setCursor(Qt::SizeHorCursor);
  } else {
    dragMode_ = "NS";
    setCursor(Qt::SizeVerCursor);
  }
}

void TVolumeKnob::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint p = event->position().toPoint();
  if (dragMode_ == "NS") {
    // Dragging upwards raises the value, since y shrinks: from 20 to 10 with a ScaleY of 0.5 adds
    // 5.
    SetPosition1(ClampBetween(RoundEven(startPosition1_ + (downY_ - p.y()) * ScaleY), Min1, Max1));
  } else {
    SetPosition2(ClampBetween(RoundEven(startPosition2_ + (p.x() - downX_) * ScaleX), Min2, Max2));
  }
}

void TVolumeKnob::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Puts the pointer back on the knob's centre (no effect where the window
  // system refuses it).
  QCursor::setPos(mapToGlobal(QPoint(width() / 2, height() / 2)));
}

void TVolumeKnob::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::changeEvent(event);
}

namespace {

// The 5 x 7 dot digits, row by row from the top, "1" for a set dot.
constexpr const char* kDotDigits[10][7] = {
    {"00110", "01001", "01001", "01001", "01001", "01001", "00110"},
    {"00010", "00110", "00010", "00010", "00010", "00010", "00111"},
    {"00110", "01001", "00001", "00010", "00100", "01000", "01111"},
    {"00110", "01001", "00001", "00110", "00001", "01001", "00110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
    {"01111", "01000", "01110", "00001", "00001", "00001", "01110"},
    {"00110", "01001", "01000", "01110", "01001", "01001", "00110"},
    {"01111", "00001", "00001", "00010", "00010", "00100", "00100"},
    {"00110", "01001", "01001", "00110", "01001", "01001", "00110"},
    {"00110", "01001", "01001", "00111", "00001", "01001", "00110"},
};

}  // namespace

// Paints n from its last digit leftwards, with x at the right edge and y at the top. At scale 2
// and x 50 the last digit covers the columns 41 to 50 and the one before it 31 to 40. A negative n
// paints nothing, and a scale below 1 counts as 1.
void DrawDotNumber(QPainter& canvas, int n, int x, int y, TColor color, int scale) {
  if (n < 0) return;
  const int f = std::max(1, scale);
  const QColor dot = ToQColor(color);
  // The test comes after the body so that 0 still paints one digit.
  do {
    const int digit = n % 10;
    for (int j = 0; j < 7; ++j) {
      for (int k = 1; k <= 5; ++k) {
        if (kDotDigits[digit][j][k - 1] == '1')
          canvas.fillRect(x - (6 - k) * f + 1, y + j * f, f, f, dot);
      }
    }
    n /= 10;
    // Digits follow without an extra gap; the empty first column of the dot digits, which only the
    // 4 uses, keeps them apart.
    x -= 5 * f;
  } while (n != 0);
}

}  // namespace orv
