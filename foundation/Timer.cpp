#include "foundation/Timer.h"

namespace orv {

TTimer::TTimer(QObject* owner) : QObject(owner) {
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
}

void TTimer::SetInterval(int ms) {
  if (timer_.interval() == ms) return;
  timer_.setInterval(ms);
}

void TTimer::SetEnabled(bool on) {
  if (on == timer_.isActive()) return;
  if (on) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void TTimer::Fire() {
  // A copy: the handler may replace itself while it runs.
  auto handler = OnTimer;
  if (handler) handler();
}

}  // namespace orv
