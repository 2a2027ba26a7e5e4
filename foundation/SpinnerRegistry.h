#pragma once

#include <functional>

class QObject;

namespace orv {

// The process-wide list of live number spinners, with three hooks that
// nothing assigns yet. Spinners register in their constructor and loading and
// unregister in their destructor. GUI thread only.
using TSpinnerHook = std::function<void(QObject* spinner)>;
using TSpinnerChangeHook = std::function<QObject*(QObject* spinner)>;

extern TSpinnerHook SpinnerRegisteredHook;
extern TSpinnerChangeHook SpinnerChangeHook;
extern TSpinnerHook SpinnerRemovedHook;

void RegisterSpinner(QObject* spinner);
// The change hook's answer, or the spinner itself without a hook.
QObject* NotifySpinnerChange(QObject* spinner);
void UnregisterSpinner(QObject* spinner);

// Number of listed spinners (0 once the list has been freed).
int RegisteredSpinnerCount();

}  // namespace orv
