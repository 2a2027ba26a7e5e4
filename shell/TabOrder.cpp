#include "shell/TabOrder.h"

#include <QWidget>
#include <algorithm>
#include <iterator>

namespace orv {

namespace {

// The stop that Tab reaches first from the window's start; null when none is
// in the window's chain.
QWidget* FirstInChain(const std::vector<QWidget*>& stops) {
  QWidget* const start = stops.front()->window();
  QWidget* widget = start;
  do {
    if (std::find(stops.begin(), stops.end(), widget) != stops.end()) return widget;
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget != start);
  return nullptr;
}

}  // namespace

void TabWalksInOrder(const std::vector<QWidget*>& stops) {
  std::vector<QWidget*> walked;
  std::copy_if(stops.begin(), stops.end(), std::back_inserter(walked),
               [](QWidget* stop) { return stop != nullptr; });
  if (walked.size() < 2) return;
  QWidget* const first = FirstInChain(walked);
  if (first == nullptr) return;
  QWidget* previous = first->previousInFocusChain();
  for (QWidget* stop : walked) {
    QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
}

}  // namespace orv
