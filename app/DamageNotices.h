#pragma once

// Tells the learner, once, which documents were found damaged: settings whose
// damaged original was kept aside, a course's progress record, or a document
// the folder sync met (on its own thread; the note is queued here). Notes that
// arrive while the program starts are shown together when the start-up ends.

#include <QObject>
#include <set>
#include <string>
#include <vector>

#include "foundation/xml/DamagedFiles.h"

namespace orv {

// The course a progress record (a history file in the users' folder)
// belongs to, by its title in the learner's language; empty for any other
// file. Every notice names such a file by it.
std::string ProgressRecordOwner(const std::string& file);

class TDamageNotices : public QObject {
 public:
  // Receives the damaged-file notes of the whole program while it lives.
  explicit TDamageNotices(QObject* parent);
  ~TDamageNotices() override;
  TDamageNotices(const TDamageNotices&) = delete;
  TDamageNotices& operator=(const TDamageNotices&) = delete;

  // Shows what was gathered so far, and from now on each note as it comes.
  void StartShowing();
  // The text shown for Notes: one line per damaged document.
  static std::string NoticeText(const std::vector<TDamagedFileNote>& notes);

 private:
  void Add(const TDamagedFileNote& note);
  void ShowPending();

  std::vector<TDamagedFileNote> pending_;
  std::set<std::string> told_;  // files the learner has been told about
  bool showing_ = false;
};

}  // namespace orv
