#include "foundation/SpinnerRegistry.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace orv {

TSpinnerHook SpinnerRegisteredHook;
TSpinnerChangeHook SpinnerChangeHook;
TSpinnerHook SpinnerRemovedHook;

namespace {

std::unique_ptr<std::vector<QObject*>> spinners;

void CallSwallowing(const TSpinnerHook& hook, QObject* spinner) {
  if (!hook) return;
  try {
    hook(spinner);
  } catch (...) {
    // A failing hook must not break the control's construction or destruction.
  }
}

}  // namespace

void RegisterSpinner(QObject* spinner) {
  if (!spinners) spinners = std::make_unique<std::vector<QObject*>>();
  spinners->push_back(spinner);
  CallSwallowing(SpinnerRegisteredHook, spinner);
}

QObject* NotifySpinnerChange(QObject* spinner) {
  return SpinnerChangeHook ? SpinnerChangeHook(spinner) : spinner;
}

void UnregisterSpinner(QObject* spinner) {
  CallSwallowing(SpinnerRemovedHook, spinner);
  if (!spinners) return;
  const auto at = std::find(spinners->begin(), spinners->end(), spinner);
  if (at != spinners->end()) spinners->erase(at);
  if (spinners->empty()) spinners.reset();
}

int RegisteredSpinnerCount() {
  return spinners ? static_cast<int>(spinners->size()) : 0;
}

}  // namespace orv
