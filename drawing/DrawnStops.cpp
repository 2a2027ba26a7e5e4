/*
 * Stateless tests on focus reasons and key events; the caller's predicate decides which keys are
 * claimed.
 */
#include "drawing/DrawnStops.h"

#include <QKeyEvent>

namespace orv {

bool IsTabbed(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

bool IsPressKey(const QKeyEvent& event) {
  const int key = event.key();
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool ClaimShortcutOverride(QEvent* event, const std::function<bool(const QKeyEvent&)>& takes) {
  // The type is tested first, since the cast is valid only for a key event.
  if (event->type() != QEvent::ShortcutOverride || !takes(*static_cast<QKeyEvent*>(event)))
    return false;
  event->accept();
  return true;
}

}  // namespace orv
