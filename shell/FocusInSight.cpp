#include "shell/FocusInSight.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <vector>

namespace orv {

namespace {

// Reasons the learner gave with the keyboard or the program gave itself;
// a click, a popup closing or the window coming back leave the scroll be.
bool ComesFromKeyboardOrProgram(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
      return false;
    default:
      return true;
  }
}

}  // namespace

void BringIntoSight(QWidget* control) {
  if (control == nullptr) return;
  for (QWidget* up = control->parentWidget(); up != nullptr && !up->isWindow();
       up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(control))
      continue;
    // A little of what surrounds the control shows with it; a control with
    // no room for that is centred, whole where the area can hold it.
    constexpr int kMargin = 8;
    area->ensureWidgetVisible(control, kMargin, kMargin);
  }
}

bool PassKeyboardOn(QWidget* control, const std::function<bool()>& move) {
  struct Scroll {
    QPointer<QScrollArea> area;
    int x;
    int y;
  };
  std::vector<Scroll> kept;
  for (QWidget* up = control != nullptr ? control->parentWidget() : nullptr; up != nullptr;
       up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up))
      kept.push_back(
          {area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
  }
  const bool moved = move();
  const QWidget* focus = QApplication::focusWidget();
  for (const Scroll& scroll : kept) {
    if (scroll.area == nullptr || (focus != nullptr && scroll.area->isAncestorOf(focus))) continue;
    scroll.area->horizontalScrollBar()->setValue(scroll.x);
    scroll.area->verticalScrollBar()->setValue(scroll.y);
  }
  return moved;
}

bool TFocusInSight::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
      ComesFromKeyboardOrProgram(static_cast<QFocusEvent*>(event)->reason()))
    BringIntoSight(static_cast<QWidget*>(watched));
  return QObject::eventFilter(watched, event);
}

}  // namespace orv
