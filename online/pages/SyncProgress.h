#pragma once

// The page that covers the main window while the user's folder is
// synchronised: one counter row per kind of step, the error lines in red,
// "COMPLETE" at the end, the offer to install a downloaded new version and
// the way back. It closes itself 10, 30 or 60 s after the end by posting
// kMsgSyncEnded to the main window, whose handler frees it; a page that
// offers the login waits until the learner leaves it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Frame.h"

namespace orv {

class AccountContext;
class TTimer;
class TXMLNode;

// The window message the page posts to the main window when it closes itself.
inline constexpr int64_t kMsgSyncEnded = 321;
// Its parameter when the learner chose the login the page offered: the main
// window shows the login form once the sync has ended.
inline constexpr int64_t kSyncEndedLogIn = 1;

class Tfr_sync_progress : public TOrvFrame {
 public:
  // Context answers the new-version questions; it may be nil.
  Tfr_sync_progress(QWidget* owner, AccountContext* context);
  ~Tfr_sync_progress() override;

  // Adds 1 to the row of Name; an empty Name starts the page afresh.
  void CountStep(const std::string& name);
  // Appends an error line (shown as text, in red) under the "Error" row at
  // the top; nothing for an empty Text.
  void AddError(const std::string& text);
  // The run ended; Failed when it did not finish (the page says so instead
  // of "COMPLETE"). Asks once whether a new version was downloaded and arms
  // the close: 10 s, 30 s with a downloaded installer, 60 s with errors;
  // none when the page offers the login.
  void SetComplete(bool failed = false);
  // The run could not reach the account without a login: once complete, the
  // page offers the login form beside the way back, the keyboard on it, and
  // stays until the learner leaves it: no close is armed.
  void OfferLogin();
  // While the run goes on, the Cancel link and Esc end it through OnCancel.
  void CancelRun();
  // Sets (or, with nil, clears) what cancels the run, and rebuilds the page.
  void SetOnCancel(std::function<void()> handler);
  std::function<void()> OnCancel;
  // Disarms the close and asks the main window to end the sync; with
  // kSyncEndedLogIn, to show the login form after it.
  void ClosePage(int64_t param = 0);
  void Timer1Timer();

  // The step rows: one child per step key, text the caption, attribute
  // "value" the count or the error lines.
  TXMLNode* Info() const { return info_.get(); }
  bool IsComplete() const { return progress_ == 100; }
  // Tick after which the page closes itself; 0 while not armed.
  int64_t Deadline() const { return deadline_; }
  // Complete and asking the learner for something: no deadline, and Esc,
  // Enter and the links close it.
  bool WaitsForLearner() const { return waits_for_learner_; }
  TTimer* Timer1 = nullptr;

  void BuildPage(std::vector<std::string>& lines) override;
  // Builds the page; where it has the keyboard and no link is marked, the
  // mark goes to the way out it offers now: the login, back, or Cancel while
  // it runs.
  void LoadHV() override;
  void InitFrame() override;
  void DoneFrame() override;
  bool KeyEscape() override;
  bool KeyEnter() override;
  bool Start() override;
  bool ExecuteCommand(const std::string& text) override;

 private:
  // Reads what the context knows of a downloaded new version, and the
  // version of the running program beside it.
  void ReadNewVersion();
  void ArmClose();

  AccountContext* context_;
  std::unique_ptr<TXMLNode> info_;
  int progress_ = 0;
  bool failed_ = false;
  bool cancelling_ = false;
  bool login_offered_ = false;
  int64_t deadline_ = 0;
  bool waits_for_learner_ = false;
  // Read when the run completes; the page shows them until the next reset.
  bool installer_downloaded_ = false;
  std::string installer_version_;
  std::string running_version_;
};

// The live progress page; nil when none.
extern Tfr_sync_progress* SyncProgressPage;

// True: creates the page once on the main window, covering it, resets and
// shows it. False: frees it.
void ShowSyncProgress(bool show, AccountContext* context);

}  // namespace orv
