/*
 * Keeps a list of live spinners and passes their arrival, change and removal to one optional
 * listener. The list holds bare pointers it does not own, so each spinner must unregister before
 * it dies.
 */
#include "foundation/SpinnerRegistry.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace orv {

namespace {

// Created by the first registration and freed with the last removal.
std::unique_ptr<std::vector<QObject*>> spinners;
ISpinnerListener* spinner_listener = nullptr;

template <typename Call>
void CallSwallowing(Call call) {
  try {
    call();
  } catch (...) {
    // A failing listener must not break the control's construction or destruction.
  }
}

}  // namespace

void SetSpinnerListener(ISpinnerListener* listener) {
  spinner_listener = listener;
}

void RegisterSpinner(QObject* spinner) {
  if (!spinners) spinners = std::make_unique<std::vector<QObject*>>();
  spinners->push_back(spinner);
  if (ISpinnerListener* listener = spinner_listener)
    CallSwallowing([&] { listener->SpinnerRegistered(spinner); });
}

// Exceptions from the listener do reach the caller here.
QObject* NotifySpinnerChange(QObject* spinner) {
  return spinner_listener ? spinner_listener->SpinnerChanged(spinner) : spinner;
}

// The listener hears first, while the spinner is still counted.
void UnregisterSpinner(QObject* spinner) {
  if (ISpinnerListener* listener = spinner_listener)
    CallSwallowing([&] { listener->SpinnerRemoved(spinner); });
  if (!spinners) return;
  const auto at = std::find(spinners->begin(), spinners->end(), spinner);
  // Removes one occurrence, so a spinner registered twice needs two removals.
  if (at != spinners->end()) spinners->erase(at);
  if (spinners->empty()) spinners.reset();
}

int RegisteredSpinnerCount() {
  return spinners ? static_cast<int>(spinners->size()) : 0;
}

}  // namespace orv
