#pragma once

// Tells the learner that a document could not be written: the notice names
// the file and the system's reason and says that the program keeps the
// change, tries it again and asks at the close if it still fails. It comes
// when saves begin to fail: at the first failure of the session, at a
// failure of a file that was written since it last failed, and at a failure
// once every file that failed before was written. Other failures (tries
// again, more files failing beside one the learner knows of) only go to the
// log. A failure met while the program starts is told when the start-up
// ends; one met while the window closes is named by the close's question
// instead. Saves of other threads (the folder sync) are left to the report of
// the work that made them. Every failure of the GUI thread sets the
// program's retry timer. A start that could not move the old data folder
// (ChooseDataFolder) is told once, when the start-up ends.

#include <QObject>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/UnwrittenSaves.h"
#include "foundation/xml/FailedSaves.h"
#include "shell/DataFolders.h"

namespace orv {

class TSaveFailureNotices : public QObject {
 public:
  // Receives the failed saves of the whole program while it lives.
  explicit TSaveFailureNotices(QObject* parent);
  ~TSaveFailureNotices() override;
  TSaveFailureNotices(const TSaveFailureNotices&) = delete;
  TSaveFailureNotices& operator=(const TSaveFailureNotices&) = delete;

  // Shows a failure met so far, and from now on each one to tell as it comes.
  void StartShowing();
  // The learner has been told by other means (the close's question): a
  // notice not shown yet is not shown.
  void CountAsTold();
  // The program erased Folder (canonical), the user's training data with
  // it: a notice of a file there closes, one not shown yet is not shown.
  void ForgetErased(const std::string& folder);
  // The text shown for Note.
  static std::string NoticeText(const TFailedSaveNote& note);
  // The text shown when the start could not move the old data folder.
  static std::string MoveFailureText(const TFolderMoveFailure& failure);

 private:
  // Named_by_close: the close's question names it.
  void Add(const TFailedSaveNote& note, bool named_by_close);
  // Whether a file of Failed_before fails now, other than File.
  static bool AnotherStillFails(const std::set<std::string>& failed_before,
                                const std::string& file);
  void ShowPending();
  // Tells, once, that this start could not move the old data folder.
  void ShowDataFolderMoveFailure();

  std::optional<TFailedSaveNote> pending_;
  // The notice on screen (its number) and the canonical path of its file.
  struct TShown {
    int number = 0;
    std::string file;
  };
  std::vector<TShown> shown_;
  // Every file that failed in this session.
  std::set<std::string> failed_before_;
  bool showing_ = false;
  TSaveRetryTimer* retries_;
};

}  // namespace orv
