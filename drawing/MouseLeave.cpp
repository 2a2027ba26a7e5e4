/*
 * Detects that the pointer has left a widget by comparing the cursor position with the widget's
 * rectangle on a timer. WatchMouseLeave creates the shared manager on demand and hands it the
 * registration. CheckControls disarms a watch before it calls the handler, so the handler may arm
 * it again. Changes to the entries have to be followed by UpdatePolling, which starts and stops
 * the timer.
 */
#include "drawing/MouseLeave.h"

#include <QCoreApplication>
#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "foundation/ProcessState.h"

namespace orv {

TMouseLeaveManager* MouseLeaveManager = nullptr;

namespace {

constexpr int kPollMs = 300;
constexpr size_t kGrowBy = 4;

}  // namespace

TMouseLeaveManager::TMouseLeaveManager(QObject* owner) : QObject(owner), timer_(this) {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, [this] { CheckControls(); });
}

TMouseLeaveManager::~TMouseLeaveManager() {
  // The application object may delete the manager first; a later WatchMouseLeave must not find the
  // old pointer.
  if (MouseLeaveManager == this) MouseLeaveManager = nullptr;
}

void TMouseLeaveManager::Register(QWidget* control, int mode, TLeaveHandler handler) {
  Place(control, mode, std::move(handler));
  UpdatePolling();
}

// The poll runs only while a watch is armed: with nothing to watch the
// program gets no wake-ups from it.
void TMouseLeaveManager::UpdatePolling() {
  const bool armed = std::any_of(entries_.begin(), entries_.end(), [](const TControlInfo& e) {
    return e.Armed && !e.Control.isNull();
  });
  if (armed && !timer_.isActive()) timer_.start();
  if (!armed && timer_.isActive()) timer_.stop();
}

void TMouseLeaveManager::Place(QWidget* control, int mode, TLeaveHandler handler) {
  if (!control) return;
  for (TControlInfo& entry : entries_) {
    if (entry.Control != control) continue;
    if (mode < 0) {
      // The slot is emptied, not erased, so the indices of a running CheckControls stay valid.
      entry = TControlInfo{};
    } else {
      entry.Armed = mode > 0;
      entry.Handler = std::move(handler);
    }
    return;
  }
  // Disarming or freeing a control that has no slot takes none.
  if (mode <= 0) return;
  for (TControlInfo& entry : entries_) {
    if (entry.Control.isNull()) {
      entry = {control, true, std::move(handler)};
      return;
    }
  }
  // With 4 slots in use the vector grows to 8; the new watch takes index 4 and three stay free.
  const size_t first = entries_.size();
  entries_.resize(first + kGrowBy);
  entries_[first] = {control, true, std::move(handler)};
}

void TMouseLeaveManager::CheckControls() {
  // No second pass starts while a handler of this one runs.
  if (checking_) return;
  checking_ = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // A weak copy, as the handler may delete the control or register others and so move the
    // entries.
    QPointer<QWidget> control = entries_[i].Control;
    if (control.isNull() || !entries_[i].Armed) continue;
    try {
      const QPoint p = control->mapFromGlobal(QCursor::pos());
      if (p.x() >= 0 && p.y() >= 0 && p.x() < control->width() && p.y() < control->height()) {
        continue;
      }
      entries_[i].Armed = false;
      const TLeaveHandler handler = entries_[i].Handler;
      if (handler) handler(control.data());
    } catch (...) {
      // A control whose check fails loses its watch.
      if (i < entries_.size() && entries_[i].Control == control) entries_[i] = TControlInfo{};
    }
  }
  checking_ = false;
  UpdatePolling();
}

void WatchMouseLeave(QWidget* control, int mode, TLeaveHandler handler) {
  if (IsAppClosing()) return;
  if (!MouseLeaveManager) {
    if (mode < 0) return;
    MouseLeaveManager = new TMouseLeaveManager(QCoreApplication::instance());
  }
  MouseLeaveManager->Register(control, mode, std::move(handler));
}

void UnwatchMouseLeave(QWidget* control) {
  WatchMouseLeave(control, -1, {});
}

}  // namespace orv
