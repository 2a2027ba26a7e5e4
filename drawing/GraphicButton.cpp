/*
 * Implements an owner-drawn push button that paints its face, glyph and caption from its current
 * visual state. Mouse, enter, leave and enable events lead to a repaint, and paintEvent stores the
 * result of GetState in state_ before anything is drawn, since the painting helpers read it from
 * there. PlaceGlyph must run before PaintGlyph and PaintCaption, because it sets glyphRect_ and
 * the reference point from which the caption is placed. Mouse and keyboard presses both end in
 * Press, which settles the group's down states and then calls the click handler.
 */
#include "drawing/GraphicButton.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "drawing/CompressedImageList.h"
#include "drawing/FocusMark.h"
#include "drawing/PictureHelpers.h"

namespace orv {

// With an extent of 200 and an item of 50: code -10 gives 140, leaving 10 free at the far edge;
// 1025 gives 25 * 150 / 100 = 37; 2025 gives 50 - 25 = 25. The tests run in ascending order, so
// each relies on the ones before it.
int CalcButtonPos(TButtonPosCode code, int a, int c) {
  if (code < 0) return c + code - a;
  if (code == 0 || code >= 3000) return (c - a) / 2;
  if (code < 1000) return code;
  if (code < 2000) return (code % 1000) * (c - a) / 100;
  return (code % 2000) * c / 100 - a / 2;
}

namespace {

// Rounded toward zero to an even number.
int EvenTowardZero(int v) {
  return v / 2 * 2;
}

}  // namespace

TGraphicButton::TGraphicButton(QWidget* parent) : QWidget(parent) {
  resize(80, 25);
  // Without tracking, Qt sends move events only while a mouse button is held, and the hover state
  // would not follow the pointer.
  setMouseTracking(true);
}

void TGraphicButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  // The caption is drawn, not the text of a standard control: assistive
  // tools read it as the button's name.
  setAccessibleName(QString::fromStdString(caption));
  update();
}

void TGraphicButton::SetColor(int index, TColor color) {
  // The at() call throws std::out_of_range for an index outside 0..7.
  colors_.at(index) = color;
  update();
}

// Fills all eight entries from four colours: disabled and normal share the face, normal and hot
// share the caption, and the hot face and disabled caption are blends.
void TGraphicButton::SetColors(TColor face, TColor downFace, TColor caption, TColor downCaption) {
  colors_[0] = colors_[1] = face;
  colors_[3] = downFace;
  colors_[2] = BlendColors(face, downFace, 0.6);
  colors_[5] = colors_[6] = caption;
  colors_[7] = downCaption;
  colors_[4] = BlendColors(caption, face, 0.6);
  update();
}

void TGraphicButton::SetBold(int state, bool value) {
  bold_.at(state) = value;
  update();
}

void TGraphicButton::SetImageIndex(int state, int index) {
  imageIndex_.at(state) = index;
  update();
}

void TGraphicButton::SetImages(TCompressedImageList* images) {
  if (images == images_) return;
  // Only the pointer is kept and the button does not delete the list, so the list must outlive its
  // use here.
  images_ = images;
  update();
}

void TGraphicButton::SetLayout(int layout) {
  if (layout == layout_) return;
  layout_ = layout;
  update();
}

void TGraphicButton::SetGlyphMargin(int percent) {
  if (percent == glyphMargin_) return;
  glyphMargin_ = percent;
  update();
}

void TGraphicButton::SetSpacing(int pixels) {
  if (pixels == spacing_) return;
  spacing_ = pixels;
  update();
}

void TGraphicButton::SetGroupIndex(int group) {
  if (group == groupIndex_) return;
  groupIndex_ = group;
  update();
}

void TGraphicButton::SetGlyphX(TButtonPosCode code) {
  glyphX_ = code;
  update();
}

void TGraphicButton::SetGlyphY(TButtonPosCode code) {
  glyphY_ = code;
  update();
}

void TGraphicButton::SetTextX(TButtonPosCode code) {
  textX_ = code;
  update();
}

void TGraphicButton::SetTextY(TButtonPosCode code) {
  textY_ = code;
  update();
}

void TGraphicButton::SetDown(bool value) {
  // An ungrouped button cannot go down: any call, even with true, only clears a down state left
  // from an earlier group.
  if (groupIndex_ == 0) {
    if (down_) {
      down_ = false;
      update();
    }
    return;
  }
  if (value == down_) return;
  // The others are raised first. They get SetDown(false), which never comes back to ReleaseGroup,
  // so the calls do not recurse.
  if (value) ReleaseGroup();
  down_ = value;
  update();
}

void TGraphicButton::ReleaseGroup() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // Only direct children of the same parent count as the group; buttons nested deeper are not
  // reached. Raising them does not fire their click handlers.
  for (QObject* child : parent->children()) {
    auto* other = dynamic_cast<TGraphicButton*>(child);
    if (other && other != this && other->groupIndex_ == groupIndex_) other->SetDown(false);
  }
}

int TGraphicButton::GetState() const {
  if (!isEnabled()) return 0;
  // Under the mouse a down button looks hot only if a press could raise it; otherwise it stays
  // down.
  if (down_) return AllowAllUp && IsMouseInside() ? 2 : 3;
  return IsMouseInside() ? 2 : 1;
}

void TGraphicButton::UpdateState() {
  if (GetState() != state_) update();
}

QFont TGraphicButton::CaptionFont(int state) const {
  QFont f = font();
  // A FontSize of 0 or less keeps the size of the widget's own font.
  if (FontSize > 0) f.setPointSize(FontSize);
  f.setBold(bold_.at(state));
  return f;
}

int TGraphicButton::CaptionLeft() const {
  // A band of 0, or one not below the height, falls back to the height. At height 60, band 40 and
  // spacing 4 the caption starts at 4 + 44 = 48.
  const int band = GlyphBand > 0 && GlyphBand < height() ? GlyphBand : height();
  return spacing_ + RoundEven(1.1 * band);
}

namespace {

QTextOption CaptionWrap(Qt::Alignment alignment) {
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

}  // namespace

// Uses the wrap mode PaintCaption draws with, so the lines match if the caller passes the same
// width, which there is the button's width less CaptionLeft and 2. The font is that of the last
// painted state, so a bold state can measure differently.
int TGraphicButton::WrappedCaptionHeight(int width) const {
  QTextLayout layout(QString::fromUtf8(caption_), CaptionFont(state_));
  layout.setTextOption(CaptionWrap(Qt::AlignLeft));
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    height += line.height();
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(height));
}

void TGraphicButton::FitHeightToFont(double factor) {
  QFontMetrics metrics(CaptionFont(1));
  // The fixed letters bring in ascenders and descenders, so the height does not depend on which
  // letters the caption has.
  QRect box = metrics.boundingRect(QString::fromUtf8("1qgfIHg" + caption_));
  int textHeight = std::max(metrics.height(), box.height());
  resize(width(), RoundEven(textHeight * factor));
}

void TGraphicButton::DoClick() {
  if (OnClick) OnClick(this);
}

void TGraphicButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  Press();
}

namespace {

// Space or Enter without Ctrl or Alt: the keys that press a button.
bool IsPressKey(const QKeyEvent& key) {
  const int code = key.key();
  const bool press = code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
  return press && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

bool TGraphicButton::event(QEvent* event) {
  // The pressing keys are the focused button's, before any shortcut.
  if (event->type() == QEvent::ShortcutOverride && hasFocus() &&
      IsPressKey(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the key as an ordinary key press, which
    // keyPressEvent handles, instead of triggering a shortcut bound to it.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TGraphicButton::keyPressEvent(QKeyEvent* event) {
  if (!IsPressKey(*event) || !isEnabled()) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  // Repeats of a held key are accepted but do nothing, so holding it clicks once.
  if (!event->isAutoRepeat()) Press();
}

void TGraphicButton::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TGraphicButton::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

// A grouped button that is up goes down and clicks. One that is down is raised and clicks with
// AllowAllUp; without it, it stays down and clicks only if ClickWhenDown is set. The state changes
// before DoClick, so the handler already sees the new Down().
void TGraphicButton::Press() {
  if (groupIndex_ == 0) {
    DoClick();
    return;
  }
  if (!AllowAllUp && down_ && !ClickWhenDown) return;
  if (AllowAllUp || !down_) SetDown(!down_);
  DoClick();
}

void TGraphicButton::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  // While a button is held Qt keeps sending moves from outside the widget, so the position has to
  // be tested.
  mouseInside_ = p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
  UpdateState();
  QWidget::mouseMoveEvent(event);
}

void TGraphicButton::enterEvent(QEnterEvent* event) {
  mouseInside_ = true;
  UpdateState();
  QWidget::enterEvent(event);
}

void TGraphicButton::leaveEvent(QEvent* event) {
  mouseInside_ = false;
  UpdateState();
  QWidget::leaveEvent(event);
}

void TGraphicButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TGraphicButton::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  // Kept for every way of painting: a hover or press that ends repaints only
  // where the state painted last differs from the state now.
  state_ = GetState();
  if (OnCustomPaint) {
    OnCustomPaint(this, canvas);
  } else {
    DoPaint(canvas);
  }
  // Drawn last so that neither the standard nor the custom painting covers it.
  if (hasFocus()) DrawFocusMark(canvas, rect());
}

void TGraphicButton::PaintBackground(QPainter& canvas) {
  canvas.fillRect(rect(), ToQColor(colors_[state_]));
}

void TGraphicButton::DoPaint(QPainter& canvas) {
  PaintBackground(canvas);
  int refX = 0, refY = 0;
  PlaceGlyph(refX, refY);
  PaintGlyph(canvas);
  PaintCaption(canvas, refX, refY);
}

void TGraphicButton::PlaceGlyph(int& refX, int& refY) {
  const int W = width(), H = height();
  const int w = images_ ? images_->Width() : 0;
  const int h = images_ ? images_->Height() : 0;
  // Keeps the picture's proportions; without an image list the divisor is 0 and the result is 0.
  auto scaled = [](int v, int num, int den) { return den != 0 ? num * v / den : 0; };
  TRect r;
  switch (layout_) {
    case 1:
    case 2: {
      const int G = layout_ == 1 && GlyphBand > 0 && GlyphBand < H ? GlyphBand : H;
      int m = glyphMargin_ * G / 100;
      // Here s is half the glyph's height and b half its width. With G = H = 100, margin 12 and a
      // square picture, m = 12 and s = b = 38, so the glyph spans 16..92 across and 12..88 down.
      int s = EvenTowardZero(G / 2 - m);
      int b = scaled(s, w, h);
      r.left = m + RoundEven(0.04 * G);
      r.right = r.left + 2 * b;
      r.top = H / 2 - s;
      r.bottom = H / 2 + s;
      // The middle of the room right of the glyph, where layout 2 centres its caption.
      refX = (r.right + W - m - 3) / 2;
      break;
    }
    case 3: {
      int y0 = RoundEven(0.4 * H);
      int s = EvenTowardZero(y0 - glyphMargin_ * H / 100);
      // Where asked, a caption taller than the room under the glyph keeps its
      // line: the glyph takes what is left above it.
      const int line = caption_.empty() || !GlyphYieldsToCaption
                           ? 0
                           : QFontMetrics(CaptionFont(state_)).height();
      // With H = 100 and margin 12 the glyph ends at 68, leaving 32. A line of 40 does not fit, so
      // area = 56, y0 = 28 and s = 22: the glyph now ends at 50.
      if (line > 0 && H - (y0 + s) < line) {
        const int area = std::max(0, H - line - 4);
        y0 = area / 2;
        s = std::max(0, EvenTowardZero(y0 - glyphMargin_ * area / 100));
      }
      int b = scaled(s, w, h);
      r = {W / 2 - b, y0 - s, W / 2 + b, y0 + s};
      refY = r.bottom;
      break;
    }
    default: {
      r.left = CalcButtonPos(glyphX_, w, W);
      r.top = CalcButtonPos(glyphY_, h, H);
      r.right = r.left + w;
      r.bottom = r.top + h;
      // Each correction trims opposite sides equally, keeping the centre. A 100 x 50 picture
      // centred in a width of 80 starts at -10, so it loses 10 left and right and 5 above and
      // below.
      if (r.left < 0) {
        int d = -r.left, dv = scaled(d, h, w);
        r = {r.left + d, r.top + dv, r.right - d, r.bottom - dv};
      }
      if (r.top < 0) {
        int d = -r.top, dh = scaled(d, w, h);
        r = {r.left + dh, r.top + d, r.right - dh, r.bottom - d};
      }
      if (r.Width() > W) {
        // The added 1 rounds the halved excess up, so an odd excess of 3 takes 2 from each side.
        int d = (r.Width() + 1 - W) / 2, dv = scaled(d, r.Height(), r.Width());
        r = {r.left + d, r.top + dv, r.right - d, r.bottom - dv};
      }
      if (r.Height() > H) {
        int d = (r.Height() + 1 - H) / 2, dh = scaled(d, r.Width(), r.Height());
        r = {r.left + dh, r.top + d, r.right - dh, r.bottom - d};
      }
      // The margin is a percentage of the mean of width and height: 12 on an 80 x 25 button gives
      // 12 * 105 / 200 = 6.
      int mx = glyphMargin_ * (W + H) / 200, my = scaled(mx, h, w);
      r = {r.left + mx, r.top + my, r.right - mx, r.bottom - my};
      break;
    }
  }
  glyphRect_ = r;
}

void TGraphicButton::PaintGlyph(QPainter& canvas) {
  if (!images_) return;
  // A state without a picture of its own borrows the normal one.
  int index = imageIndex_[state_] >= 0 ? imageIndex_[state_] : imageIndex_[1];
  if (index < 0 || index >= images_->Count()) return;
  int strength = 0;
  // Only a borrowed picture is faded. At 100 percent nothing of it would remain, so it is not
  // drawn; 90 percent gives a strength of 229 out of 255.
  if (state_ == 0 && imageIndex_[0] < 0) {
    if (DisabledTint >= 100) return;
    if (DisabledTint > 0) strength = DisabledTint * 255 / 100;
  }
  DrawTintedImage(canvas, glyphRect_, GlyphFromColor, GlyphToColor, colors_[state_], strength,
                  *images_, index);
}

void TGraphicButton::PaintCaption(QPainter& canvas, int refX, int refY) {
  if (caption_.empty()) return;
  const int W = width(), H = height();
  TColor color = colors_[4 + state_];
  // A disabled caption fades towards the face, but no further than text stays
  // readable: the faded glyph and the lighter text show it is disabled.
  if (state_ == 0)
    color = ReadableOn(BlendColors(colors_[0], colors_[5], DisabledTint / 100.0), colors_[0],
                       kMinTextContrast);
  QFont f = CaptionFont(state_);
  QFontMetrics metrics(f);
  const QString text = QString::fromUtf8(caption_);
  const int tw = metrics.horizontalAdvance(text), th = metrics.height();
  int x = 0, y = 0;
  switch (layout_) {
    case 1:
      x = CaptionLeft();
      y = H / 2 - th / 2;
      if (WrapCaption) {
        canvas.setFont(f);
        canvas.setPen(ToQColor(color));
        canvas.drawText(QRectF(x, 0, std::max(1, W - x - 2), H), text,
                        CaptionWrap(Qt::AlignLeft | Qt::AlignVCenter));
        return;
      }
      break;
    case 2:
      x = spacing_ + refX - tw / 2;
      y = H / 2 - th / 2;
      break;
    case 3:
      x = (W - tw) / 2;
      y = spacing_ + refY + RoundEven((H - refY) * 0.5) - th / 2;
      break;
    default:
      x = CalcButtonPos(textX_, tw, W);
      y = CalcButtonPos(textY_, th, H);
      break;
  }
  canvas.setFont(f);
  canvas.setPen(ToQColor(color));
  // Until here y is the top of the text, while drawText expects the baseline, hence the ascent.
  canvas.drawText(x, y + metrics.ascent(), text);
}

TGraphicButton* CreateGraphicButton(QWidget* parent, const std::string& caption, int groupIndex,
                                    TGraphicButton::TClickEvent onClick) {
  auto* button = new TGraphicButton(parent);
  button->SetCaption(caption);
  button->SetGroupIndex(groupIndex);
  button->OnClick = std::move(onClick);
  return button;
}

bool IsButton(const QWidget* widget) {
  // TGraphicButton declares no Q_OBJECT, so it needs dynamic_cast. A null widget gives false.
  return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         dynamic_cast<const TGraphicButton*>(widget) != nullptr;
}

}  // namespace orv
