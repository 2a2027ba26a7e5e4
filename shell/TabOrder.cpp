#include "shell/TabOrder.h"

#include <QWidget>
#include <algorithm>
#include <iterator>

namespace orv {

namespace {

bool IsAmong(const QWidget* widget, const std::vector<QWidget*>& stops) {
  return std::find(stops.begin(), stops.end(), widget) != stops.end();
}

// The stop that Tab reaches first from the window's start; null when none is
// in the window's chain.
QWidget* FirstInChain(const std::vector<QWidget*>& stops) {
  QWidget* const start = stops.front()->window();
  QWidget* widget = start;
  do {
    if (IsAmong(widget, stops)) return widget;
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget != start);
  return nullptr;
}

// The control Tab reaches right before Stop in its window, none of Stops:
// the nearest one before it in the chain that takes the keyboard. Qt orders
// stops only after such a control; after a panel or a label they would stay
// where they are. Null when nothing before Stop takes the keyboard.
QWidget* FocusableBefore(QWidget* stop, const std::vector<QWidget*>& stops) {
  QWidget* const start = stop->window();
  for (QWidget* widget = stop; widget != start && widget != nullptr;) {
    widget = widget->previousInFocusChain();
    if (widget != nullptr && widget->focusPolicy() != Qt::NoFocus && !IsAmong(widget, stops))
      return widget;
  }
  return nullptr;
}

}  // namespace

void TabWalksInOrder(const std::vector<QWidget*>& stops) {
  std::vector<QWidget*> walked;
  std::copy_if(stops.begin(), stops.end(), std::back_inserter(walked),
               [](QWidget* stop) { return stop != nullptr && stop->focusPolicy() != Qt::NoFocus; });
  if (walked.size() < 2) return;
  QWidget* const first = FirstInChain(walked);
  if (first == nullptr) return;
  QWidget* previous = FocusableBefore(first, walked);
  for (QWidget* stop : walked) {
    if (previous != nullptr) QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
}

}  // namespace orv
