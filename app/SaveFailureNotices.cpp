#include "app/SaveFailureNotices.h"

#include <QMetaObject>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "platform/Notices.h"

namespace orv {

TSaveFailureNotices::TSaveFailureNotices(QObject* parent)
    : QObject(parent), retries_(new TSaveRetryTimer(this)) {
  // The note reaches this object on a later loop turn of the GUI thread, from
  // whatever thread saved, so that no save waits for a notice, and not at all
  // once the object is gone.
  SetFailedSaveHook([this](const TFailedSaveNote& note) {
    // What the close could not write, its question names.
    if (IsCloseSaving()) return;
    QMetaObject::invokeMethod(
        this, [this, note] { Add(note); }, Qt::QueuedConnection);
  });
}

TSaveFailureNotices::~TSaveFailureNotices() {
  SetFailedSaveHook({});
}

void TSaveFailureNotices::StartShowing() {
  showing_ = true;
  ShowPending();
}

void TSaveFailureNotices::CountAsTold() {
  told_ = true;
  pending_.reset();
}

std::string TSaveFailureNotices::NoticeText(const TFailedSaveNote& note) {
  return TranslateFmt(
      "The file {1} could not be saved: {2}. The program keeps your changes and tries again to "
      "save them, at least once a minute. If they still cannot be saved when you close it, it "
      "asks you what to do.",
      {note.file, SaveFailureReason(note.why)});
}

void TSaveFailureNotices::Add(const TFailedSaveNote& note) {
  if (told_ || pending_) return;
  pending_ = note;
  if (showing_) ShowPending();
}

void TSaveFailureNotices::ShowPending() {
  if (!pending_ || IsAppClosing()) return;
  const TFailedSaveNote note = *pending_;
  pending_.reset();
  told_ = true;
  LogText("Told the learner that " + note.file + " could not be saved");
  ShowNotice(NoticeText(note), MessageKind::Warning);
}

}  // namespace orv
