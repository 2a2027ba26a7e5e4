#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawing/GraphicButton.h"

namespace orv {

class TMasterVolume;

// The pop-up track beside the master volume button: 200 pixels for 0..100 %
// (2 pixels per percent), the value written on it, closed after 10 s without
// mouse activity. Its parent is the button's top-level window.
class TOrvVolumeBar : public QWidget {
 public:
  explicit TOrvVolumeBar(TMasterVolume* owner);

  // Sizes the bar for a button of height H and puts its right edge at P (in
  // the parent's coordinates), shows it in front and stamps the activity.
  void Place(int h, QPoint p);
  // Hides the bar after more than 10 s without activity; true when it did.
  bool CheckIdle();

  int64_t LastActivity = 0;  // tick of the last placement or mouse event, 0 none
  const TRect& ClientBox() const { return clientBox_; }
  const TRect& TrackRect() const { return trackRect_; }
  bool Dragging() const { return dragging_; }
  int HoverX() const { return hoverX_; }
  int TrackHeight() const { return trackHeight_; }
  int MarginX() const { return marginX_; }
  int MarginY() const { return marginY_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void MoveTo(int x, int y);
  void SetFromX(int x);

  TMasterVolume* owner_;
  TRect clientBox_;
  TRect trackRect_;
  bool dragging_ = false;
  int hoverX_ = -100;
  int trackHeight_ = 0;
  int marginX_ = 0;
  int marginY_ = 0;
};

// The speaker button at the right end of the main window's top bar: shows the
// master volume in five icon levels, opens the volume bar while down, keeps
// the value in the machine settings ("options > master_volume") and tells
// listeners about every change. Its icons are ImageIndex(1) + 0..4 of Images.
// Tab reaches it, marked while it has the keyboard: Space or Return opens
// and closes the bar as a click does; while the bar shows, the arrows, Page
// Up and Down, Home and End turn the volume, and Escape closes the bar, as
// the keyboard's leaving for another control does.
class TMasterVolume : public TGraphicButton {
 public:
  using TNotifyEvent = std::function<void(QObject* sender)>;
  struct TNotifyRecord {
    std::string Name;  // empty marks a free entry
    TNotifyEvent Handler;
  };

  // Placed at the right of Parent, as wide as Parent is high; sets the output
  // volume from the machine settings.
  explicit TMasterVolume(QWidget* parent);
  ~TMasterVolume() override;

  int GetVolume() const;
  void SetVolume(int volume);
  void ShowVolumeBar(bool show);
  void NotifyListeners();
  // With a handler: replaces the entry of that name or takes a free one;
  // without: clears every entry of that name.
  void RegisterNotify(const std::string& name, TNotifyEvent handler);
  // Raises the button when the bar has been idle long enough (called by the
  // main window's one-second tick).
  void CheckAutoHide();

  TOrvVolumeBar* Bar() const { return bar_; }
  const std::vector<TNotifyRecord>& Listeners() const { return listeners_; }
  bool ReportCrash = true;      // the first failing listener is logged
  bool ShowLevel = false;       // a level strip under the icon while up
  bool IconAboveLevel = false;  // the icon above that strip

 protected:
  void DoPaint(QPainter& canvas) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The tooltip is looked up as it shows, in the language chosen by then.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FitToParent();
  bool BarShown() const;
  // Closes the bar as a second press does: the button goes up, the volume stays.
  void CloseBar();
  // A key that turns the volume or closes the bar while the bar shows.
  bool IsBarKey(const QKeyEvent& key) const;

  QPointer<TOrvVolumeBar> bar_;
  std::vector<TNotifyRecord> listeners_;
};

// The icon offset for a volume: 4 at 0 (muted), then 0 below 10, 1 below 40,
// 2 below 70, else 3.
int VolumeIconOffset(int volume);

}  // namespace orv
