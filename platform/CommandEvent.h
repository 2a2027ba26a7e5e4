#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

namespace orv {

// A command posted by a window to itself (or to another window) and handled on
// a later turn of the event loop: a command code and one parameter.
class CommandEvent : public QEvent {
 public:
  CommandEvent(int64_t code, int64_t param);

  // The one event type of every posted command.
  static QEvent::Type EventType();

  int64_t Code() const { return code_; }
  int64_t Param() const { return param_; }

 private:
  int64_t code_;
  int64_t param_;
};

// Posts a command to target; the event loop delivers it on a later turn.
void PostCommand(QObject* target, int64_t code, int64_t param = 0);

}  // namespace orv
