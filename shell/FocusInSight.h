#pragma once

// Keeps the control that takes the keyboard in sight: every scroll area that
// holds it scrolls until the control shows whole (or as much of it as the
// area has room for). Qt scrolls an area only for a Tab pressed inside it;
// this also follows the keyboard into an area from outside it, on every page.

#include <QObject>
#include <functional>

class QEvent;
class QWidget;

namespace orv {

// Scrolls every scroll area that holds Control, innermost first, until
// Control is in sight.
void BringIntoSight(QWidget* control);

// Runs Move, a control's own passing of the keyboard on to the window's next
// or previous control as Tab does, and keeps the scroll of every scroll area
// round Control that the keyboard left: Qt's area would scroll back to the
// control the keyboard came from. Answers what Move answered.
bool PassKeyboardOn(QWidget* control, const std::function<bool()>& move);

// Watches the application's focus changes; install it on the application
// (QCoreApplication::installEventFilter). A click keeps the scroll where the
// learner has it: only the keyboard and the program moving the focus scroll.
class TFocusInSight : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orv
