#pragma once

class QObject;

namespace orv {

// Told of every number spinner that joins, changes or leaves the process-wide
// spinner list. The registry holds at most one listener; none is set by the
// program itself. Failures thrown by SpinnerRegistered and SpinnerRemoved are
// swallowed so that they cannot break a control's construction or destruction.
class ISpinnerListener {
 public:
  virtual ~ISpinnerListener() = default;
  virtual void SpinnerRegistered(QObject* spinner) = 0;
  // The control that stands for the spinner after it was loaded.
  virtual QObject* SpinnerChanged(QObject* spinner) = 0;
  virtual void SpinnerRemoved(QObject* spinner) = 0;
};

// The process-wide list of live number spinners. Spinners register in their
// constructor and loading and unregister in their destructor. GUI thread only.
//
// Sets the listener (nullptr: none); the caller keeps it alive until it sets
// nullptr again.
void SetSpinnerListener(ISpinnerListener* listener);

void RegisterSpinner(QObject* spinner);
// The listener's answer, or the spinner itself without a listener.
QObject* NotifySpinnerChange(QObject* spinner);
void UnregisterSpinner(QObject* spinner);

// Number of listed spinners (0 once the list has been freed).
int RegisteredSpinnerCount();

}  // namespace orv
