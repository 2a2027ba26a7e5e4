#pragma once

// Tells the learner which documents were found damaged: settings whose
// damaged original was kept aside, a course's progress record, or a document
// the folder sync met (on its own thread; the note is queued here). Notes that
// arrive while the program starts are shown together when the start-up ends.
// Each damage is told, a file's at most once a minute: a later damage of it
// waits for the rest of the minute and is then told with the copies kept.
// What is not told when the program closes (met by the close's own saves, or
// waiting for its minute) is kept in a file and told at the next start, once.

#include <QObject>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/xml/DamagedFiles.h"

class QTimer;

namespace orv {

class TDamageNotices : public QObject {
 public:
  // Receives the damaged-file notes of the whole program while it lives.
  // Untold_file keeps the notes not told when it ends, for the next start;
  // the notes it holds now are told when the showing starts. Empty: none are
  // kept.
  TDamageNotices(QObject* parent, std::string untold_file);
  ~TDamageNotices() override;
  TDamageNotices(const TDamageNotices&) = delete;
  TDamageNotices& operator=(const TDamageNotices&) = delete;

  // Shows what was gathered so far, and from now on each note as it comes.
  void StartShowing();
  // The program erased Folder (canonical), the user's training data with
  // it: a notice names its files there no more (one that named only those
  // closes), and their damages not told yet are not told.
  void ForgetErased(const std::string& folder);
  // The text shown for Notes: a paragraph per damaged document, naming it as
  // what it is to the learner, with the name of its kept copy on a line of
  // its own.
  static std::string NoticeText(const std::vector<TDamagedFileNote>& notes);

  // How long a file's damage waits after the last one told of it.
  static constexpr int64_t kQuietMs = 60 * 1000;

 private:
  struct TTold {
    int64_t at_ms = 0;             // when it was last told (GetTickCount64)
    std::set<std::string> copies;  // the copies named so far
  };

  void Add(const TDamagedFileNote& note);
  void TakeInbox();
  void ShowPending();
  // Pending_ gets the notes an earlier run could not tell; their file goes
  // once they are told.
  void TakeUntold();
  // Keeps what was not told (every pending note) for the next start.
  void KeepUntold() const;
  // How long the note of File waits yet; 0 when it may be shown now.
  int64_t WaitMs(const std::string& file) const;

  std::string untold_file_;
  // Notes reported on any thread, until the GUI thread takes them.
  std::mutex inbox_lock_;
  std::vector<TDamagedFileNote> inbox_;
  std::vector<TDamagedFileNote> pending_;  // at most one per file, the newest
  // A notice on screen (its number) with the notes it tells.
  struct TShown {
    int number = 0;
    std::vector<TDamagedFileNote> notes;
  };
  std::vector<TShown> shown_;
  std::map<std::string, TTold> told_;  // by file
  QTimer* wait_ = nullptr;             // for a note that waits for its minute
  bool showing_ = false;
  bool untold_kept_ = false;  // pending_ holds notes an earlier run kept
};

}  // namespace orv
