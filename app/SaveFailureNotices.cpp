#include "app/SaveFailureNotices.h"

#include <QMetaObject>
#include <cerrno>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "platform/Notices.h"

namespace orv {

TSaveFailureNotices::TSaveFailureNotices(QObject* parent) : QObject(parent) {
  // The note reaches this object on a later loop turn, so that no save waits
  // for a notice, and not at all once the object is gone.
  SetFailedSaveHook([this](const TFailedSaveNote& note) {
    if (!IsGuiThread()) return;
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

std::string TSaveFailureNotices::ReasonText(std::error_code why) {
  if (why.category() == std::generic_category() || why.category() == std::system_category()) {
    switch (why.value()) {
      case ENOSPC:
      case EDQUOT:
        return Translate("the disk is full");
      case EFBIG:
        return Translate("the file is too large");
      case EACCES:
      case EPERM:
        return Translate("permission denied");
      case EROFS:
        return Translate("the disk is read-only");
      default:
        break;
    }
  }
  return why ? why.message() : Translate("the reason is unknown");
}

std::string TSaveFailureNotices::NoticeText(const TFailedSaveNote& note) {
  return TranslateFmt(
      "The file {1} could not be saved: {2}. The program keeps your changes and tries again to "
      "save them, at the latest when you close it.",
      {note.file, ReasonText(note.why)});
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
