#pragma once

// What the program does about saves that keep failing: one timer tries them
// again when their pause has passed, and the window's close asks the learner
// before anything unwritten is dropped.

#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/FailedSaves.h"

namespace orv {

// The program's one timer for failing saves: it sleeps until the next try is
// due (NextSaveRetry) and stops when nothing fails. It lives on the GUI
// thread and is set again whenever a save on any thread fails or a failing
// document changes again.
class TSaveRetryTimer : public QObject {
 public:
  explicit TSaveRetryTimer(QObject* parent);
  ~TSaveRetryTimer() override;
  // Sets the timer to the next try.
  void Arm();

 private:
  void RetryDue();

  QTimer timer_;
};

// Whether the window may close: true when every save could be written now,
// or when the learner chose to close without what could not be (named with
// the reason), or when nobody can be asked (a stop signal ended the
// dialogs; what is left is logged and given up). False when the learner keeps the program
// open. "Try again" writes what can be written and asks again for the rest.
bool MayCloseWithUnwrittenSaves();
// While one lives, the close makes its saves and asks about what fails:
// those failures are named by its question, and no notice tells of them.
class TCloseSaving {
 public:
  TCloseSaving();
  ~TCloseSaving();
  TCloseSaving(const TCloseSaving&) = delete;
  TCloseSaving& operator=(const TCloseSaving&) = delete;
};
// True while a TCloseSaving lives (GUI thread).
bool IsCloseSaving();
// The question: what each button does, then each file with its reason, a
// file in the data folder by its path from there, any other by its whole
// path.
std::string UnwrittenSavesQuestion(const std::vector<TFailedSaveNote>& unwritten);
// Logs each save that is dropped, with its reason and Why it is dropped.
void LogDroppedSaves(const std::vector<TFailedSaveNote>& unwritten, std::string_view why);

}  // namespace orv
