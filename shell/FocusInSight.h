#pragma once

// Keeps the control that takes the keyboard in sight: every scroll area that
// holds it scrolls until the control shows whole (or as much of it as the
// area has room for). Qt scrolls an area only for a Tab pressed inside it;
// this also follows the keyboard into an area from outside it, on every page.

#include <QObject>

class QEvent;
class QWidget;

namespace orv {

// Scrolls every scroll area that holds Control, innermost first, until
// Control is in sight.
void BringIntoSight(QWidget* control);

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
