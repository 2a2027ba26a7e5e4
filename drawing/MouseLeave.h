#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

namespace orv {

using TLeaveHandler = std::function<void(QWidget* sender)>;

// One watch: the control (held weakly: a destroyed control frees the slot),
// whether the watch is armed, and what to call when the pointer has left.
struct TControlInfo {
  QPointer<QWidget> Control;  // null marks a free slot
  bool Armed = false;
  TLeaveHandler Handler;
};

// Tells controls that the pointer has left them by polling its position every
// 300 ms while a watch is armed. A watch fires once per arming; the control
// arms it again while the pointer is over it.
class TMouseLeaveManager : public QObject {
 public:
  explicit TMouseLeaveManager(QObject* owner);
  ~TMouseLeaveManager() override;

  // Mode > 0 arms the control's watch (taking a slot when it has none),
  // 0 disarms an existing one, < 0 frees its slot.
  void Register(QWidget* control, int mode, TLeaveHandler handler);
  // One poll: every armed control that no longer holds the pointer is
  // disarmed and its handler called.
  void CheckControls();

  const std::vector<TControlInfo>& Entries() const { return entries_; }
  QTimer& Timer() { return timer_; }

 private:
  void Place(QWidget* control, int mode, TLeaveHandler handler);
  void UpdatePolling();

  QTimer timer_;
  std::vector<TControlInfo> entries_;
  bool checking_ = false;
};

// The one watcher, created by the first registration (owned by the
// application object) and empty again once destroyed.
extern TMouseLeaveManager* MouseLeaveManager;

// Registers Control with the watcher (creating it unless Mode < 0); nothing
// once the application is closing.
void WatchMouseLeave(QWidget* control, int mode, TLeaveHandler handler);
void UnwatchMouseLeave(QWidget* control);

}  // namespace orv
