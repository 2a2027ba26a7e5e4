/*
 * Shows a small movable panel with four arrow buttons, a close box, captions and a score strip,
 * and turns clicks and arrow keys into OnButtonPress calls. The panel widget merely forwards its
 * events; the controller keeps all state. Attach supplies the settings and creates the panel. Each
 * paint lays out the rectangles, asks OnButtonState for the buttons' state, fits the captions and
 * then draws. A dragged panel is stored in the settings on release, and stored values count only
 * once the place is marked as the learner's.
 */
#include "eartraining/pages/DrillController.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// Key numbers of the arrow keys.
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kCloseBoxSize = 22;
constexpr int kCloseBoxInset = 6;
constexpr int kCaptionGap = 5;
// The settings child that marks a place the learner gave.
constexpr std::string_view kLearnersPlaceMark = "learners_place";
const TColor kButtonFace = RGBToColor(224, 224, 224);
const TColor kButtonOutline = RGBToColor(128, 128, 128);
const TColor kButtonSymbol = RGBToColor(64, 64, 64);
const TColor kCloseHover = RGBToColor(255, 160, 160);

QRect ToQRect(const TRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

TRect Offset(TRect r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Right and bottom edges lie outside, so two touching rectangles do not both claim a point.
bool Contains(const TRect& r, QPoint p) {
  return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

}  // namespace

// ---- paint panel -------------------------------------------------------------

TDrillPaintPanel::TDrillPaintPanel(QWidget* parent, TDrillController* controller)
    : QWidget(parent), controller_(controller) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setObjectName(QStringLiteral("DrillController"));
}

void TDrillPaintPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  controller_->Repaint(painter);
}

void TDrillPaintPanel::mousePressEvent(QMouseEvent* event) {
  controller_->MouseDown(event->position().toPoint(), event->globalPosition().toPoint());
}

void TDrillPaintPanel::mouseMoveEvent(QMouseEvent* event) {
  controller_->MouseMove(event->position().toPoint(), event->globalPosition().toPoint());
}

void TDrillPaintPanel::mouseReleaseEvent(QMouseEvent*) {
  controller_->MouseUp();
}

void TDrillPaintPanel::leaveEvent(QEvent*) {
  controller_->MouseLeave();
}

// ---- controller --------------------------------------------------------------

TDrillController::TDrillController(QObject* owner) : QObject(owner) {
  for (int i = 0; i < kButtonCount; ++i) {
    TDrillButton& button = Buttons[i];
    button.Index = i;
    // Indices 1 to 4 are up, down, left and right. The centre at 0 and the close box start
    // switched off until an owner enables them, for instance through OnButtonState.
    const bool arrow = i >= 1 && i <= 4;
    button.Enabled = button.Visible = button.Pressable = arrow;
  }
}

TDrillController::~TDrillController() {
  // The panel keeps a plain pointer to this controller, so it must be gone before the controller
  // is.
  FreePanel();
}

// Earlier versions stored their default place at the first start, unmarked:
// such a place is no place of the learner's and is not read.
int TDrillController::StoredPlaceValue(std::string_view name, int fallback) const {
  return HasLearnersPlace() ? settings_->GetPathInt(name, fallback) : fallback;
}

int TDrillController::GetLeft() const {
  return StoredPlaceValue("left", default_place_.left);
}
int TDrillController::GetTop() const {
  return StoredPlaceValue("top", default_place_.top);
}
int TDrillController::GetWidth() const {
  return StoredPlaceValue("width", default_place_.Width());
}
int TDrillController::GetHeight() const {
  return StoredPlaceValue("height", default_place_.Height());
}

bool TDrillController::HasLearnersPlace() const {
  return settings_ != nullptr && settings_->GetPathInt(kLearnersPlaceMark, 0) != 0;
}

void TDrillController::MarkLearnersPlace() {
  if (settings_ == nullptr || HasLearnersPlace()) return;
  // What an earlier version stored beside an unmarked place was its default.
  for (const char* name : {"left", "top", "width", "height"}) settings_->DeleteChildByTag(name);
  // From now on stored values are read. Sides not stored yet still fall back to the default place.
  settings_->FindPath(kLearnersPlaceMark)->SetAsInteger(1);
}

void TDrillController::SetDefaultPlace(const TRect& place) {
  default_place_ = place;
  // A drag in progress is not disturbed. Otherwise the getters decide, so a learner's own place
  // wins over the new default.
  if (!panel_ || dragging_) return;
  panel_->setGeometry(GetLeft(), GetTop(), GetWidth(), GetHeight());
  ClampToArea();
}

void TDrillController::SetLeft(int value) {
  // Marking comes before storing: the first marking deletes the old place values and would
  // otherwise delete the new one too.
  MarkLearnersPlace();
  if (settings_ != nullptr) settings_->FindPath("left")->SetAsInteger(value);
  if (panel_) panel_->move(value, panel_->y());
}
void TDrillController::SetTop(int value) {
  MarkLearnersPlace();
  if (settings_ != nullptr) settings_->FindPath("top")->SetAsInteger(value);
  if (panel_) panel_->move(panel_->x(), value);
}
void TDrillController::SetWidth(int value) {
  MarkLearnersPlace();
  if (settings_ != nullptr) settings_->FindPath("width")->SetAsInteger(value);
  if (panel_) panel_->resize(value, panel_->height());
}
void TDrillController::SetHeight(int value) {
  MarkLearnersPlace();
  if (settings_ != nullptr) settings_->FindPath("height")->SetAsInteger(value);
  if (panel_) panel_->resize(panel_->width(), value);
}

void TDrillController::SetArea(const TRect& area) {
  area_ = area;
  ClampToArea();
}

void TDrillController::Attach(QWidget* parent, TXMLNode* settings, const TRect& area) {
  // The settings must be set before the geometry is read below, since the getters look into them.
  // The node is borrowed and has to outlive its use here.
  settings_ = settings;
  area_ = area;
  // A second call keeps the existing panel, and the parent is then ignored.
  if (!panel_) panel_ = new TDrillPaintPanel(parent, this);
  panel_->setGeometry(GetLeft(), GetTop(), GetWidth(), GetHeight());
  // Clamping moves the widget alone; the stored place stays as it was.
  ClampToArea();
  panel_->show();
  panel_->raise();
}

void TDrillController::FreePanel() {
  if (panel_) delete panel_.data();
  panel_ = nullptr;
  // Drag and hover state belong to the deleted panel; a later one must not start in the middle of
  // a drag.
  dragging_ = false;
  hovered_ = 0;
}

void TDrillController::Invalidate() {
  if (panel_) panel_->update();
}

bool TDrillController::IsShown() const {
  return panel_ && panel_->isVisible();
}

void TDrillController::ClampToArea() {
  if (!panel_) return;
  int left = panel_->x();
  int top = panel_->y();
  if (left + panel_->width() > area_.right) left = area_.right - panel_->width();
  if (top + panel_->height() > area_.bottom) top = area_.bottom - panel_->height();
  // The left and top limits come last and therefore win when the panel is larger than the area. A
  // panel 400 wide in an area from 0 to 300 first gets left = -100, then 0, so its top left corner
  // stays in view.
  left = std::max(left, area_.left);
  top = std::max(top, area_.top);
  panel_->move(left, top);
}

bool TDrillController::HandleArrowKey(int key) {
  switch (key) {
    case kKeyLeft:
      // The key order differs from the button order: 37 (left) is button 3, 38 (up) is 1, 39
      // (right) is 4 and 40 (down) is 2. False can also mean that PressButton refused the press.
      return PressButton(3);
    case kKeyUp:
      return PressButton(1);
    case kKeyRight:
      return PressButton(4);
    case kKeyDown:
      return PressButton(2);
    default:
      return false;
  }
}

bool TDrillController::IsArrowKey(int key) {
  return key >= kKeyLeft && key <= kKeyDown;
}

void TDrillController::AddResult(char letter) {
  ScorePainter.AddResult(letter);
}

bool TDrillController::PressButton(int index) {
  if (index < 0 || index >= kButtonCount) return false;
  const int64_t now = GetTickCount64();
  // Index 0 means nothing was pressed yet. After that a press must keep a minimum gap, which
  // depends on whether it repeats the same button. Refused presses do not renew the time, so a
  // held key gets through once per gap and is not blocked for good.
  if (last_press_index_ != 0) {
    const int64_t gap = index == last_press_index_ ? kSameButtonGapMs : kOtherButtonGapMs;
    if (now - last_press_time_ < gap) return false;
  }
  const TDrillButton& button = Buttons[index];
  if (!button.Enabled || !button.Pressable || !OnButtonPress) return false;
  // Noted before the handler runs, so a press made from inside the handler is already measured
  // against this one.
  last_press_time_ = now;
  last_press_index_ = index;
  OnButtonPress(this, 0, index);
  return true;
}

int TDrillController::ButtonAt(QPoint point) const {
  // The search starts at 1 because 0 is the answer for no button; the centre is thus never hit.
  // Disabled but visible buttons are found too.
  for (int i = 1; i < kButtonCount; ++i) {
    const TDrillButton& button = Buttons[i];
    if (button.Visible && Contains(button.Rect, point)) return i;
  }
  return 0;
}

void TDrillController::UpdateHover(int index) {
  // Mouse moves come in quick succession; a repaint is asked for only when the button under the
  // pointer changes.
  if (index == hovered_) return;
  hovered_ = index;
  Invalidate();
}

void TDrillController::SaveSettings() {
  if (settings_ == nullptr) return;
  // The settings are one node of a larger document, so the whole file is saved from its root. If
  // the root is no TXmlFile, nothing is written.
  if (auto* file = dynamic_cast<TXmlFile*>(settings_->Root())) file->Save("\t");
}

void TDrillController::MouseDown(QPoint local, QPoint global) {
  // The hit test needs rectangles that match the present panel size, which may have changed since
  // the last paint.
  Layout();
  // A click on a visible button ends here even if the press is refused, so it does not start a
  // drag.
  if (const int index = ButtonAt(local); index != 0) {
    PressButton(index);
    return;
  }
  if (!panel_) return;
  dragging_ = true;
  drag_left_ = panel_->x();
  drag_top_ = panel_->y();
  // The drag is measured in global coordinates, because local ones shift along with the panel as
  // it moves.
  drag_start_ = global;
  panel_->setCursor(Qt::SizeAllCursor);
  Invalidate();
}

void TDrillController::MouseMove(QPoint local, QPoint global) {
  if (dragging_ && panel_) {
    const QPoint delta = global - drag_start_;
    // The new place is computed from the start of the drag, not from the last move. With the start
    // at 50, a shift of 30, an area from 0 to 300 and a panel 240 wide, 80 is limited to 60. As in
    // ClampToArea, the left and top limits win.
    const int left =
        std::max(area_.left, std::min(drag_left_ + delta.x(), area_.right - panel_->width()));
    const int top =
        std::max(area_.top, std::min(drag_top_ + delta.y(), area_.bottom - panel_->height()));
    panel_->move(left, top);
    return;
  }
  UpdateHover(ButtonAt(local));
}

void TDrillController::MouseUp() {
  // The release after a button click arrives here as well, with no drag to end.
  if (!dragging_ || !panel_) return;
  dragging_ = false;
  // A click that did not move the panel leaves it where it stands.
  if (panel_->pos() != QPoint(drag_left_, drag_top_)) {
    // Only the position is stored, so width and height keep following the default place unless
    // they were set themselves.
    SetLeft(panel_->x());
    SetTop(panel_->y());
    SaveSettings();
  }
  panel_->unsetCursor();
  Invalidate();
}

void TDrillController::MouseLeave() {
  // Leaving the panel during a drag ends the drag and stores the place as a release would.
  if (dragging_) {
    MouseUp();
    return;
  }
  // The real pointer position decides, so a button that still lies under the pointer keeps its
  // hover frame.
  if (panel_) UpdateHover(ButtonAt(panel_->mapFromGlobal(QCursor::pos())));
}

// ---- drawing -----------------------------------------------------------------

void TDrillController::Layout() {
  // Works from the panel's real size, or from the stored or default size while there is no panel.
  // With 300 by 240 and a ScoreHeight of 27 the score strip runs from 45 to 255 across and from
  // 210 to 237 down, which leaves 205 pixels of height for the buttons.
  const int w = panel_ ? panel_->width() : GetWidth();
  const int h = panel_ ? panel_->height() : GetHeight();
  const int margin = static_cast<int>(std::lround(0.15 * w));
  ScoreRect = {margin, h - ScoreHeight - 3, w - margin, h - 3};
  Buttons[kCloseBox].Rect = {w - kCloseBoxSize - kCloseBoxInset, kCloseBoxInset, w - kCloseBoxInset,
                             kCloseBoxInset + kCloseBoxSize};
  const TRect main{0, 0, w, ScoreRect.top - 5};
  int cx = (main.left + main.right) / 2;
  int cy = (main.top + main.bottom) / 2;
  // c is half a button. A ButtonSize below 30 means that the buttons scale with the panel: a main
  // area 200 high and wider than that gives c = 20.
  const int c = ButtonSize >= 30
                    ? ButtonSize / 2
                    : static_cast<int>(std::lround(0.1 * std::min(main.Width(), main.Height())));
  // Centres lie 2.4 half sizes apart: c = 20 gives s = 48, so buttons 40 wide have gaps of 8.
  const int s = static_cast<int>(std::lround(2.4 * c));
  // Without a separate row for down, the down button takes the centre, as on a keyboard. Moving
  // the centre by half a step keeps the two rows balanced: with cy = 102 and s = 48, up lies at 78
  // and down at 126.
  if (!DownBelowCentre) cy += s / 2;
  const TRect centre{cx - c, cy - c, cx + c, cy + c};
  Buttons[0].Rect = centre;
  Buttons[1].Rect = Offset(centre, 0, -s);
  Buttons[2].Rect = DownBelowCentre ? Offset(centre, 0, s) : centre;
  Buttons[3].Rect = Offset(centre, -s, 0);
  Buttons[4].Rect = Offset(centre, s, 0);
}

void TDrillController::Repaint(QPainter& painter) {
  if (!IsShown()) return;
  // Layout comes first because all drawing uses its rectangles. The hover frame is painted last so
  // that nothing covers it.
  Layout();
  PaintBackground(painter);
  PaintButtons(painter);
  PaintScore(painter);
  PaintHover(painter);
}

void TDrillController::PaintBackground(QPainter& painter) {
  const QRect all = panel_->rect();
  painter.fillRect(all, ToQColor(BackgroundColor));
  painter.setPen(ToQColor(BorderColor));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
  // shrinking by one to keep the border inside the panel.
  painter.drawRect(all.adjusted(0, 0, -1, -1));
}

QSize TDrillController::NeededSize(const QFont& font, bool sides_above) const {
  const QSize present(panel_ ? panel_->width() : GetWidth(),
                      panel_ ? panel_->height() : GetHeight());
  // Scaled buttons follow the panel, so the present size counts as enough and FitCaptions does not
  // shrink the font.
  if (ButtonSize < 30) return present;
  const QFontMetrics metrics(font);
  const auto caption = [&](int index) {
    const TDrillButton& button = Buttons[index];
    if (!button.Visible || button.Caption.empty()) return QSize();
    return QSize(metrics.horizontalAdvance(QString::fromStdString(button.Caption)),
                 metrics.height());
  };
  const int c = ButtonSize / 2;
  const int s = static_cast<int>(std::lround(2.4 * c));
  constexpr int kEdge = 4;
  // Left and right captions beside the arrows (or above them, ending at
  // their outer edges), the centre in the middle; top and bottom captions
  // above and below, the middle row half a step down; the close box in the
  // top corner.
  const int side = std::max(caption(3).width(), caption(4).width());
  // The reach is measured from the panel's middle. With c = 20, s = 48 and a caption 60 wide it is
  // 133 beside the arrow, but 88 above it, where the caption starts at the button's inner edge and
  // grows outwards.
  const int side_reach = sides_above ? s - c + side : s + c + kCaptionGap + side;
  // Each reach is doubled because the buttons are centred, so the wider side decides for both. The
  // top caption keeps the close box's width free on both sides for the same reason.
  const int width = std::max({2 * (side_reach + kEdge), 2 * (s + c + kEdge),
                              caption(1).width() + 2 * (kCloseBoxSize + kCloseBoxInset + kEdge),
                              caption(2).width() + 2 * kEdge});
  const int vertical = std::max(caption(1).height(), caption(2).height());
  const int main = s + 2 * c + 2 * (kCaptionGap + vertical + kEdge);
  // The 5 and 3 repeat the gaps in Layout; the two must be changed together.
  return {width, main + 5 + ScoreHeight + 3};
}

void TDrillController::RefreshButtons() {
  for (TDrillButton& button : Buttons)
    if (OnButtonState) OnButtonState(this, button);
}

TDrillController::CaptionFit TDrillController::FitCaptions() const {
  QFont font = panel_ ? panel_->font() : QFont();
  // Captions of enabled buttons are drawn bold, so the wider bold text is what has to fit.
  font.setBold(true);
  const QSize room(panel_ ? panel_->width() : GetWidth(), panel_ ? panel_->height() : GetHeight());
  const auto fits = [&](bool sides_above) {
    const QSize needed = NeededSize(font, sides_above);
    return needed.width() <= room.width() && needed.height() <= room.height();
  };
  for (;;) {
    // At each font size captions beside the arrows are tried first, then above them, and only then
    // is the font made a point smaller. If 12 points fit neither way and 11 fit above, the result
    // is 11 above, even if 10 would fit beside.
    if (fits(false)) return {font, false};
    if (fits(true)) return {font, true};
    // Too little room at the floor: the narrower arrangement.
    if (font.pointSize() <= CaptionFloorPoints) return {font, true};
    font.setPointSize(font.pointSize() - 1);
  }
}

QFont TDrillController::CaptionFont() const {
  return FitCaptions().font;
}

bool TDrillController::SideCaptionsAbove() const {
  return FitCaptions().sides_above;
}

void TDrillController::PaintButtons(QPainter& painter) {
  // The owner's answers come before the fitting, since visibility and caption texts decide how
  // much room is needed.
  RefreshButtons();
  // Cleared at each paint, so a button that is hidden or has no caption keeps no old rectangle.
  CaptionRects = {};
  const CaptionFit fit = FitCaptions();
  // Kept for PaintButton, which must place the side captions in the arrangement the font was
  // fitted for.
  sides_above_ = fit.sides_above;
  painter.setFont(fit.font);
  for (int i = 1; i < kButtonCount; ++i)
    if (Buttons[i].Visible) PaintButton(painter, i);
}

void TDrillController::PaintButton(QPainter& painter, int index) {
  const TDrillButton& button = Buttons[index];
  // Disabled buttons are drawn in colours blended with the background, so outline, face, symbol
  // and caption fade together.
  auto tone = [&](TColor color) {
    return ToQColor(button.Enabled ? color : BlendColors(color, BackgroundColor, 0.66));
  };
  const QRect r = ToQRect(button.Rect);
  const bool hot_close = index == kCloseBox && hovered_ == kCloseBox && button.Enabled;
  painter.setPen(tone(kButtonOutline));
  painter.setBrush(hot_close ? ToQColor(kCloseHover) : tone(kButtonFace));
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  if (index == kCloseBox) {
    // The cross is inset by 15 percent: 3 pixels for a box 22 wide. The close box returns below
    // without a triangle or caption.
    const int m = static_cast<int>(std::lround(0.15 * r.width()));
    painter.setPen(QPen(tone(kButtonSymbol), 3));
    painter.drawLine(r.left() + m, r.top() + m, r.right() - m, r.bottom() - m);
    painter.drawLine(r.right() - m, r.top() + m, r.left() + m, r.bottom() - m);
    return;
  }
  // The triangle's size follows the button: 40 pixels give half = 10, so the up arrow has its tip
  // 10 above the centre and its base 5 below.
  const int half = static_cast<int>(std::lround(0.25 * r.width()));
  const QPoint c = r.center();
  QPolygon triangle;
  switch (index) {
    case 1:
      triangle << QPoint(c.x() - half, c.y() + half / 2) << QPoint(c.x() + half, c.y() + half / 2)
               << QPoint(c.x(), c.y() - half);
      break;
    case 2:
      triangle << QPoint(c.x() - half, c.y() - half / 2) << QPoint(c.x() + half, c.y() - half / 2)
               << QPoint(c.x(), c.y() + half);
      break;
    case 3:
      triangle << QPoint(c.x() + half / 2, c.y() - half) << QPoint(c.x() + half / 2, c.y() + half)
               << QPoint(c.x() - half, c.y());
      break;
    default:
      triangle << QPoint(c.x() - half / 2, c.y() - half) << QPoint(c.x() - half / 2, c.y() + half)
               << QPoint(c.x() + half, c.y());
      break;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(tone(kButtonSymbol));
  painter.drawPolygon(triangle);
  if (button.Caption.empty()) return;
  QFont font = painter.font();
  font.setBold(button.Enabled);
  // Font, pen and brush changes from here on are undone by restore, so the next button starts from
  // the fitted font again.
  painter.save();
  painter.setFont(font);
  const QString text = QString::fromStdString(button.Caption);
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text), metrics.height());
  QRect box(QPoint(0, 0), size);
  switch (index) {
    case 1:
      box.moveCenter(QPoint(c.x(), r.top() - kCaptionGap - size.height() / 2));
      break;
    case 2:
      box.moveCenter(QPoint(c.x(), r.bottom() + kCaptionGap + size.height() / 2));
      break;
    case 3:
      box.moveCenter(QPoint(r.left() - kCaptionGap - size.width() / 2, c.y()));
      // Above the arrow, the left caption is aligned with the button's right edge and grows to the
      // left, away from the up button. The right caption mirrors this.
      if (sides_above_) {
        box.moveBottom(r.top() - kCaptionGap);
        box.moveRight(r.right());
      }
      break;
    default:
      box.moveCenter(QPoint(r.right() + kCaptionGap + size.width() / 2, c.y()));
      if (sides_above_) {
        box.moveBottom(r.top() - kCaptionGap);
        box.moveLeft(r.left());
      }
      break;
  }
  painter.setPen(tone(kButtonSymbol));
  painter.drawText(box, Qt::AlignCenter, text);
  CaptionRects[static_cast<size_t>(index)] = box;
  // The frame reuses the caption's pen, so it fades with a disabled button.
  if (button.Highlighted) {
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(-4, 0, 4, 1));
  }
  painter.restore();
}

void TDrillController::PaintHover(QPainter& painter) {
  // Only the arrows get this frame; the close box shows hovering by its fill colour in
  // PaintButton.
  if (hovered_ < 1 || hovered_ > 4) return;
  const TDrillButton& button = Buttons[hovered_];
  if (!button.Visible || !button.Enabled || !button.Pressable || button.Rect.Width() < 4) return;
  painter.setPen(Qt::red);
  painter.setBrush(Qt::NoBrush);
  const QRect r = ToQRect(button.Rect).adjusted(0, 0, -1, -1);
  // Three one-pixel frames at distances 3, 4 and 5 form one thick line, with two pixels left free
  // around the button.
  for (int d = 3; d <= 5; ++d) painter.drawRect(r.adjusted(-d, -d, d, d));
}

void TDrillController::PaintScore(QPainter& painter) {
  // The strip is as high as ScoreHeight, so a value of 5 or less turns the score off.
  if (ScoreRect.Height() <= 5) return;
  ScorePainter.Paint(panel_, painter, ScoreRect);
}

}  // namespace orv
