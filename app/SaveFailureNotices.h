#pragma once

// Tells the learner, once a session, that a document could not be written:
// the first failed save names the file and the system's reason and says that
// the program keeps the change, tries it again and asks at the close if it
// still fails. Later failures only go to the log. A failure met while the
// program starts is told when the start-up ends; one met while the window
// closes is named by the close's question instead. Saves of other threads (the
// folder sync) are left to the report of the work that made them. Every
// failure of the GUI thread sets the program's retry timer.

#include <QObject>
#include <optional>
#include <string>

#include "app/UnwrittenSaves.h"
#include "foundation/xml/FailedSaves.h"

namespace orv {

class TSaveFailureNotices : public QObject {
 public:
  // Receives the failed saves of the whole program while it lives.
  explicit TSaveFailureNotices(QObject* parent);
  ~TSaveFailureNotices() override;
  TSaveFailureNotices(const TSaveFailureNotices&) = delete;
  TSaveFailureNotices& operator=(const TSaveFailureNotices&) = delete;

  // Shows a failure met so far, and from now on the first one as it comes.
  void StartShowing();
  // The learner has been told by other means (the close's question): no
  // notice follows in this session.
  void CountAsTold();
  // The text shown for Note.
  static std::string NoticeText(const TFailedSaveNote& note);

 private:
  void Add(const TFailedSaveNote& note);
  void ShowPending();

  std::optional<TFailedSaveNote> pending_;
  bool told_ = false;  // the learner has been told in this session
  bool showing_ = false;
  TSaveRetryTimer* retries_;
};

}  // namespace orv
