/*
 * Turns failed saves into notices for the learner. A hook receives each failure on the thread that
 * saved and queues it to the GUI thread, where Add decides whether it is worth telling. One note
 * at most waits in pending_ until showing is allowed, and ShowPending then moves it to the screen
 * and remembers the notice's number. That number lets an erased folder close its notices later.
 */
#include "app/SaveFailureNotices.h"

#include <QMetaObject>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/XmlFile.h"
#include "platform/Notices.h"
#include "shell/DataFolders.h"

namespace orv {

TSaveFailureNotices::TSaveFailureNotices(QObject* parent)
    : QObject(parent), retries_(new TSaveRetryTimer(this)) {
  // The note reaches this object on a later loop turn of the GUI thread, from
  // whatever thread saved, so that no save waits for a notice, and not at all
  // once the object is gone.
  SetFailedSaveHook([this](const TFailedSaveNote& note) {
    // What the close could not write, its question names.
    const bool named_by_close = IsCloseSaving();
    // The note is copied because the reference ends with the hook call. The closing state is read
    // at the failure itself, as it may have changed by the time Add runs.
    QMetaObject::invokeMethod(
        this, [this, note, named_by_close] { Add(note, named_by_close); }, Qt::QueuedConnection);
  });
}

TSaveFailureNotices::~TSaveFailureNotices() {
  // The hook holds a bare pointer to this object, so it must be removed before the members go.
  SetFailedSaveHook({});
}

void TSaveFailureNotices::StartShowing() {
  // The flag limits the folder notice to the first call; later calls just show what is pending.
  if (!showing_) ShowDataFolderMoveFailure();
  showing_ = true;
  ShowPending();
}

std::string TSaveFailureNotices::MoveFailureText(const TFolderMoveFailure& failure) {
  if (failure.copies_in_use) {
    return TranslateFmt(
        "The old data folder {1} was copied to {2}, but could not be removed: {3}. The program "
        "uses the copy from now on and leaves the old folder as it is.",
        {failure.source, failure.target, SaveFailureReason(failure.why)});
  }
  return TranslateFmt(
      "The old data folder {1} could not be moved to {2}: {3}. Your files stay there, whole, "
      "and the program uses them there this time. It tries the move again at its next start.",
      {failure.source, failure.target, SaveFailureReason(failure.why)});
}

void TSaveFailureNotices::ShowDataFolderMoveFailure() {
  const std::optional<TFolderMoveFailure> failure = DataFolderMoveFailure();
  if (!failure || IsAppClosing()) return;
  LogText("Told the learner that " + failure->source + " could not be moved");
  ShowNotice(MoveFailureText(*failure), MessageKind::Warning);
}

void TSaveFailureNotices::CountAsTold() {
  pending_.reset();
}

void TSaveFailureNotices::ForgetErased(const std::string& folder) {
  const std::vector<std::string> erased{folder};
  // The pending file's path is made canonical for the comparison, since the folder given is
  // canonical. The paths in shown_ were converted when stored.
  if (pending_ && IsAtOrBelowAnyOf(CanonicalPath(pending_->file), erased)) pending_.reset();
  std::erase_if(shown_, [&erased](const TShown& shown) {
    if (!IsAtOrBelowAnyOf(shown.file, erased)) return false;
    CloseNotice(shown.number);
    return true;
  });
}

std::string TSaveFailureNotices::NoticeText(const TFailedSaveNote& note) {
  return TranslateFmt(
      "The file {1} could not be saved: {2}. The program keeps your changes and tries again to "
      "save them, at least once a minute. If they still cannot be saved when you close it, it "
      "asks you what to do.",
      {FileAsKnown(note.file), SaveFailureReason(note.why)});
}

void TSaveFailureNotices::Add(const TFailedSaveNote& note, bool named_by_close) {
  // A try again of a failure met before tells nothing new.
  if (!note.first) return;
  // A file that failed before and fails anew was written in between.
  const bool written_since = failed_before_.contains(note.file);
  // Must be worked out before the file joins failed_before_. If A fails first, it begins a run; B
  // failing while A still fails does not. Once A is written, a new failure of B does.
  const bool begins = written_since || !AnotherStillFails(failed_before_, note.file);
  failed_before_.insert(note.file);
  if (named_by_close || !begins || pending_) return;
  pending_ = note;
  if (showing_) ShowPending();
}

bool TSaveFailureNotices::AnotherStillFails(const std::set<std::string>& failed_before,
                                            const std::string& file) {
  for (const TFailedSaveNote& failing : FailingSaves()) {
    if (failing.file != file && failed_before.contains(failing.file)) return true;
  }
  return false;
}

void TSaveFailureNotices::ShowPending() {
  if (!pending_ || IsAppClosing()) return;
  const TFailedSaveNote note = *pending_;
  // The note was copied first because this reset destroys the stored one.
  pending_.reset();
  LogText("Told the learner that " + note.file + " could not be saved");
  const int number = ShowNotice(NoticeText(note), MessageKind::Warning);
  // Number 0 is not remembered, so ForgetErased has no such notice to close.
  if (number != 0) shown_.push_back({number, CanonicalPath(note.file)});
}

}  // namespace orv
