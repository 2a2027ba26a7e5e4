/*
 * A button that shows the master volume and a pop-up track that changes it. Neither keeps the
 * volume itself: both read it through QueryMasterVolume, and changes by mouse on the track or by
 * key on the button end in TMasterVolume::SetVolume, which applies the value, stores it in the
 * settings and tells the listeners. The bar is created on the first opening and then reused. It
 * belongs to the button's down state, so code that hides it has to raise the button too.
 */
#include "drawing/MasterVolume.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <exception>

#include "drawing/CompressedImageList.h"
#include "drawing/DrawnStops.h"
#include "drawing/PictureHelpers.h"
#include "drawing/VolumeKnob.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr char kVolumeOption[] = "options > master_volume";
// SetFromX halves a pixel offset and paintEvent doubles a percentage, so a change of this width
// has to change both.
constexpr int kTrackWidth = 200;
constexpr int64_t kIdleMs = 10000;

// Right and bottom are exclusive. An empty or reversed box draws nothing, as for the filled part
// of the track at volume 0.
void FillBox(QPainter& canvas, int left, int top, int right, int bottom, TColor color) {
  if (right > left && bottom > top) {
    canvas.fillRect(left, top, right - left, bottom - top, ToQColor(color));
  }
}

}  // namespace

// Muted is tested first, since 0 would otherwise count as below 10. For example, 9 gives 0, 10
// gives 1 and 70 gives 3.
int VolumeIconOffset(int volume) {
  if (volume == 0) return 4;
  if (volume < 10) return 0;
  if (volume < 40) return 1;
  if (volume < 70) return 2;
  return 3;
}

// ---- TOrvVolumeBar ----------------------------------------------------------

TOrvVolumeBar::TOrvVolumeBar(TMasterVolume* owner) : QWidget(owner->window()), owner_(owner) {
  // Without tracking, moves would arrive only while a mouse button is held and the hover marker
  // would not follow the pointer.
  setMouseTracking(true);
  hide();
}

// For h = 50 the margin is 7, the track 36 high and the bar 214 wide; with P at x = 600 the bar
// spans 386 to 600.
void TOrvVolumeBar::Place(int h, QPoint p) {
  const int margin = RoundEven(0.14 * h);
  marginX_ = marginY_ = margin;
  trackHeight_ = h - 2 * margin;
  const int w = 2 * margin + kTrackWidth;
  clientBox_ = {0, 0, w, h};
  trackRect_ = {margin, margin, margin + kTrackWidth, h - margin};
  setGeometry(p.x() - w, p.y(), w, h);
  show();
  // The bar is a child of the window, so siblings stacked above it would cover it.
  raise();
  LastActivity = GetTickCount64();
}

bool TOrvVolumeBar::CheckIdle() {
  if (isHidden() || LastActivity == 0) return false;
  // The limit is exclusive: exactly 10000 ms after the last activity the bar still shows.
  if (GetTickCount64() <= LastActivity + kIdleMs) return false;
  LastActivity = 0;
  hide();
  return true;
}

// X counts from the track's left edge: 131 gives 65 %, -5 gives 0 and 205 gives 100. Two
// neighbouring pixels share one percent, so the return on an unchanged value spares a repaint.
void TOrvVolumeBar::SetFromX(int x) {
  const int volume = std::clamp(x / 2, 0, 100);
  if (volume == owner_->GetVolume()) return;
  owner_->SetVolume(volume);
  update();
}

void TOrvVolumeBar::mousePressEvent(QMouseEvent* event) {
  LastActivity = GetTickCount64();
  const QPoint p = event->position().toPoint();
  const int x = p.x() - trackRect_.left;
  // Up to 5 pixels beside the track still count, so 0 and 100 can be hit without aiming at the
  // last pixel. A drag starts only here; a press elsewhere just restarts the idle time.
  if (x >= -5 && x <= kTrackWidth + 5 && p.y() >= marginY_ &&
      p.y() <= marginY_ + trackHeight_ + 1) {
    dragging_ = true;
    SetFromX(x);
  }
}

// The marker position is in the bar's coordinates, while x counts from the track; -100 stands for
// no marker. A drag goes on beyond the ends of the track, because SetFromX clamps, though the
// marker vanishes more than 5 pixels out.
void TOrvVolumeBar::MoveTo(int px, int) {
  LastActivity = GetTickCount64();
  const int x = px - trackRect_.left;
  if (dragging_) SetFromX(x);
  int hover = -100;
  if (x >= -5 && x <= kTrackWidth + 5) hover = trackRect_.left + std::clamp(x, 0, kTrackWidth);
  if (hover != hoverX_) {
    hoverX_ = hover;
    update();
  }
}

void TOrvVolumeBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MoveTo(p.x(), p.y());
}

void TOrvVolumeBar::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  update();
}

void TOrvVolumeBar::leaveEvent(QEvent* event) {
  // A leave during a drag only clears the marker: it must not set the volume.
  if (!dragging_) MoveTo(-100, -100);
  QWidget::leaveEvent(event);
}

void TOrvVolumeBar::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const int w = width(), h = height();
  FillBox(canvas, 0, 0, w, h, SchemeShade(240));
  canvas.setPen(ToQColor(SchemeShade(128)));
  // The right side gets no line: there the bar meets the button, which draws the other three sides
  // of its own frame while down.
  canvas.drawLine(w, 0, 0, 0);
  canvas.drawLine(0, 0, 0, h - 1);
  canvas.drawLine(0, h - 1, w, h - 1);

  const int volume = owner_->GetVolume();
  const TRect& t = trackRect_;
  const int x = t.left + 2 * std::clamp(volume, 0, 100);
  FillBox(canvas, t.left, t.top, x, t.bottom, SchemeShade(96));
  FillBox(canvas, x, t.top, t.right, t.bottom, SchemeShade(160));

  if (hoverX_ >= 0) FillBox(canvas, hoverX_ - 1, 1, hoverX_ + 2, h, 0x0000FF);

  QFont f = font();
  f.setBold(true);
  int size = 24;
  f.setPointSize(size);
  // Takes the largest size from 24 points down whose sample text is lower than the track, and
  // stops at 10 even if that does not fit.
  while (size > 10 && QFontMetrics(f).boundingRect(QStringLiteral("15")).height() >= trackHeight_) {
    f.setPointSize(--size);
  }
  QFontMetrics metrics(f);
  // The sample text fixes the left edge, so the number keeps its start when the volume goes from
  // 99 to 100.
  const int tx = t.left + (kTrackWidth - metrics.horizontalAdvance(QStringLiteral("50%"))) / 2;
  const int ty = t.top + (trackHeight_ - metrics.height()) / 2;
  canvas.setFont(f);
  canvas.setPen(Qt::white);
  canvas.drawText(tx, ty + metrics.ascent(), QString::number(volume) + QLatin1Char('%'));
}

// ---- TMasterVolume ----------------------------------------------------------

TMasterVolume::TMasterVolume(QWidget* parent) : TGraphicButton(parent) {
  setToolTip(QString::fromStdString(Translate("Master volume")));
  AllowAllUp = true;
  SetGroupIndex(1);
  setFocusPolicy(Qt::TabFocus);
  // The parent's size decides the button's place, so eventFilter has to see the parent's events.
  if (parent) parent->installEventFilter(this);
  FitToParent();
  int volume = 65;
  // The start value goes to ApplyMasterVolume and not through SetVolume, so nothing is written
  // back and no listener is called. Without a settings document it is 65; a stored 130 is cut to
  // 100.
  if (TXMLNode* config = QueryLocalConfig()) volume = config->GetPathInt(kVolumeOption, 65);
  volume = std::clamp(volume, 0, 100);
  ApplyMasterVolume(volume);
  SetCaption(std::to_string(volume));
  OnClick = [this](TGraphicButton*) { ShowVolumeBar(Down()); };
}

// The bar is a child of the window, not of this button, and holds a plain pointer to the button,
// so it must not outlive it. If the window has already deleted the bar, the QPointer is null and
// the delete does nothing.
TMasterVolume::~TMasterVolume() {
  delete bar_.data();
}

void TMasterVolume::FitToParent() {
  QWidget* parent = parentWidget();
  if (!parent || IsAppClosing()) return;
  // Aligned to the right with 2 pixels above and right and 4 below.
  const int side = parent->height();
  // In a parent of 1000 x 40 the button lands at x = 958, 40 wide and 34 high.
  setGeometry(parent->width() - side - 2, 2, side, std::max(0, parent->height() - 6));
}

bool TMasterVolume::eventFilter(QObject* watched, QEvent* event) {
  // A bar resized while it is being shown reports no resize of its own (the
  // pending one it delivers is its size before that), so its showing counts too.
  const bool fit = event->type() == QEvent::Resize || event->type() == QEvent::Show;
  if (watched == parentWidget() && fit) FitToParent();
  return TGraphicButton::eventFilter(watched, event);
}

bool TMasterVolume::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip)
    setToolTip(QString::fromStdString(Translate("Master volume")));
  // The bar's keys are the button's, before the page's own keys.
  if (hasFocus() &&
      ClaimShortcutOverride(event, [this](const QKeyEvent& key) { return IsBarKey(key); }))
    return true;
  return TGraphicButton::event(event);
}

bool TMasterVolume::BarShown() const {
  return bar_ != nullptr && bar_->isVisible();
}

// Both event and keyPressEvent ask here, so the keys claimed are the keys handled. The 0 passed as
// the value is a dummy: only whether the key has a result counts.
bool TMasterVolume::IsBarKey(const QKeyEvent& key) const {
  if (!BarShown() || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
  return key.key() == Qt::Key_Escape || TurnedByKey(key.key(), 0, 0, 100).has_value();
}

void TMasterVolume::keyPressEvent(QKeyEvent* event) {
  if (!IsBarKey(*event)) return TGraphicButton::keyPressEvent(event);
  event->accept();
  if (event->key() == Qt::Key_Escape) {
    CloseBar();
    return;
  }
  // Turning counts as activity: the bar stays while the keys work on it.
  bar_->LastActivity = GetTickCount64();
  // The dereference relies on IsBarKey above and on TurnedByKey having a result for that key at
  // any volume.
  SetVolume(*TurnedByKey(event->key(), GetVolume(), 0, 100));
  bar_->update();
}

void TMasterVolume::focusOutEvent(QFocusEvent* event) {
  // The keyboard gone to another control leaves no bar behind over the page;
  // a window that loses the keyboard gets it back here with the bar.
  const Qt::FocusReason reason = event->reason();
  if (BarShown() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
    CloseBar();
  TGraphicButton::focusOutEvent(event);
}

void TMasterVolume::CloseBar() {
  SetDown(false);
  ShowVolumeBar(false);
}

int TMasterVolume::GetVolume() const {
  return QueryMasterVolume();
}

// The return on an unchanged value also ends the recursion when a listener sets the same volume
// again. Listeners come last, after the value has been applied and stored.
void TMasterVolume::SetVolume(int volume) {
  volume = std::clamp(volume, 0, 100);
  if (volume == QueryMasterVolume()) return;
  ApplyMasterVolume(volume);
  // The settings document is saved by its owner, not here.
  if (TXMLNode* config = QueryLocalConfig()) {
    if (TXMLNode* option = config->FindPath(kVolumeOption)) option->SetAsInteger(volume);
  }
  SetCaption(std::to_string(volume));
  update();
  NotifyListeners();
}

void TMasterVolume::ShowVolumeBar(bool show) {
  if (!show) {
    if (bar_) bar_->hide();
    return;
  }
  if (!bar_) bar_ = new TOrvVolumeBar(this);
  // Place wants the bar's right edge, which is the button's left one, in the window coordinates
  // that the bar's geometry uses.
  bar_->Place(height(), mapTo(window(), QPoint(0, 0)));
}

void TMasterVolume::NotifyListeners() {
  if (AppClosingFlag) return;
  // A handler may register or clear entries while the loop runs.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    if (listeners_[i].Name.empty() || !listeners_[i].Handler) continue;
    // Name and handler are copied because a handler that registers can make the vector move its
    // entries, and one that clears its own entry would destroy the function it is running in.
    const std::string name = listeners_[i].Name;
    const TNotifyEvent handler = listeners_[i].Handler;
    try {
      handler(this);
    } catch (...) {
      // After the first failure ReportCrash stays false until it is set from outside; the loop
      // still goes on to the next listener.
      if (ReportCrash) {
        LogError("Master volume notification crashed by " + name);
        ReportCrash = false;
      }
    }
  }
}

// Entries are emptied and reused but not erased, so the index of a running NotifyListeners keeps
// its meaning. An empty name is refused because it marks a free entry.
void TMasterVolume::RegisterNotify(const std::string& name, TNotifyEvent handler) {
  if (name.empty() || AppClosingFlag) return;
  if (!handler) {
    for (TNotifyRecord& entry : listeners_) {
      if (entry.Name == name) entry = TNotifyRecord{};
    }
    return;
  }
  for (TNotifyRecord& entry : listeners_) {
    if (entry.Name == name) {
      entry.Handler = std::move(handler);
      return;
    }
  }
  for (TNotifyRecord& entry : listeners_) {
    if (entry.Name.empty()) {
      entry = {name, std::move(handler)};
      return;
    }
  }
  listeners_.push_back({name, std::move(handler)});
}

void TMasterVolume::CheckAutoHide() {
  if (AppStartingFlag || AppClosingFlag) return;
  // CheckIdle is true only in the call that hides the bar, so the button is raised once for each
  // timeout.
  if (bar_ && bar_->CheckIdle()) SetDown(false);
}

void TMasterVolume::DoPaint(QPainter& canvas) {
  const int w = width(), h = height();
  const int volume = GetVolume();
  TRect area{0, 0, w, h};
  const bool levelStrip = ShowLevel && !Down();
  if (levelStrip && IconAboveLevel) area.bottom = h - 11;
  // The icon is the largest centred square: in 40 x 34 without a strip the room is 36 x 30, so the
  // square has side 30 and starts at x = 5, y = 2.
  TRect icon{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
  const int side = std::min(icon.Width(), icon.Height());
  icon.left += (icon.Width() - side) / 2;
  icon.top += (icon.Height() - side) / 2;
  icon.right = icon.left + side;
  icon.bottom = icon.top + side;

  TColor face = SchemeBackground, iconColor = SchemeText;
  // The hover colour wins over the down colour, and the icon then keeps SchemeText.
  if (IsMouseInside() && isEnabled()) {
    face = 0x4040FF;
  } else if (Down()) {
    face = SchemeShade(240);
    iconColor = SchemeShade(128);
  }
  canvas.fillRect(rect(), ToQColor(face));
  if (Down()) {
    canvas.setPen(ToQColor(SchemeShade(128)));
    canvas.drawLine(0, 0, w - 1, 0);
    canvas.drawLine(w - 1, 0, w - 1, h - 1);
    canvas.drawLine(w - 1, h - 1, 0, h - 1);
  }
  if (levelStrip) {
    // With w = 40 and volume 65 the strip runs from 2 to 2 + 36 * 65 / 100 = 25.
    FillBox(canvas, 2, h - 11, 2 + (w - 4) * std::clamp(volume, 0, 100) / 100, h - 2,
            SchemeShade(64));
  }
  if (Images() && side > 0) {
    DrawTintedImage(canvas, icon, clBlack, iconColor, 0, 0, *Images(),
                    GetImageIndex(1) + VolumeIconOffset(volume));
  }
}

}  // namespace orv
