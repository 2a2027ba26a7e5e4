#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace orv {

// A QTimer seen the way the code reads timers: a Tag the owner keeps its own
// state in, an Interval in milliseconds, Enabled, and one OnTimer handler.
// A timer without a handler runs but does nothing on its ticks.
class TTimer : public QObject {
 public:
  explicit TTimer(QObject* owner = nullptr);

  int64_t Tag = 0;
  std::function<void()> OnTimer;

  int Interval() const { return timer_.interval(); }
  // A new interval takes effect at once: a running timer starts its period again.
  void SetInterval(int ms);
  bool Enabled() const { return timer_.isActive(); }
  void SetEnabled(bool on);
  // One tick, as the running timer would deliver it.
  void Fire();

 private:
  QTimer timer_;
};

}  // namespace orv
