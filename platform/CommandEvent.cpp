/*
 * Queues command codes for a QObject as events of one type registered at run time.
 */
#include "platform/CommandEvent.h"

#include <QCoreApplication>

namespace orv {

CommandEvent::CommandEvent(int64_t code, int64_t param)
    : QEvent(EventType()), code_(code), param_(param) {}

QEvent::Type CommandEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostCommand(QObject* target, int64_t code, int64_t param) {
  if (target == nullptr) return;
  // Qt's queue takes ownership and deletes the event, so it must come from new.
  QCoreApplication::postEvent(target, new CommandEvent(code, param));
}

}  // namespace orv
