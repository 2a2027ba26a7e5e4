#include "app/DamageNotices.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "platform/Notices.h"
#include "shell/DamagedFileNames.h"

namespace orv {

TDamageNotices::TDamageNotices(QObject* parent) : QObject(parent), wait_(new QTimer(this)) {
  wait_->setObjectName(QStringLiteral("damage_notice_wait"));
  wait_->setSingleShot(true);
  connect(wait_, &QTimer::timeout, this, [this] { ShowPending(); });
  // Documents may be opened on other threads (the folder sync): the note
  // reaches this object on its own thread, and not at all once it is gone.
  SetDamagedFileHook([this](const TDamagedFileNote& note) {
    QMetaObject::invokeMethod(
        this, [this, note] { Add(note); }, Qt::QueuedConnection);
  });
}

TDamageNotices::~TDamageNotices() {
  SetDamagedFileHook({});
}

void TDamageNotices::StartShowing() {
  showing_ = true;
  ShowPending();
}

std::string TDamageNotices::NoticeText(const std::vector<TDamagedFileNote>& notes) {
  std::string text;
  for (const TDamagedFileNote& note : notes) {
    if (!text.empty()) text += "\n\n";
    text += JoinSentences(DamagedFileSentence(note.file, note.owner, note.translation),
                          note.restored ? Translate("Everything was brought back.")
                                        : Translate("What could be read was kept."));
    // The copies lie beside the file, by their names.
    text += "\n" + Translate("The damaged file is kept as:") + "\n" + ExtractFileNameW(note.copy);
    if (note.earlier.empty()) continue;
    std::string copies;
    for (const std::string& copy : note.earlier)
      copies += (copies.empty() ? "" : ", ") + ExtractFileNameW(copy);
    text += "\n" + TranslateFmt("Copies of its earlier damage are kept as {1}.", {copies});
  }
  return text;
}

void TDamageNotices::Add(const TDamagedFileNote& note) {
  // The same damage met again (a read-only document read once more) was told.
  const auto told = told_.find(note.file);
  if (told != told_.end() && told->second.copies.contains(note.copy)) return;
  // A newer damage of a file not yet told stands for the earlier one, whose
  // copy it names among the earlier ones.
  std::erase_if(pending_,
                [&](const TDamagedFileNote& waiting) { return waiting.file == note.file; });
  pending_.push_back(note);
  if (showing_) ShowPending();
}

int64_t TDamageNotices::WaitMs(const std::string& file) const {
  const auto told = told_.find(file);
  if (told == told_.end()) return 0;
  return std::max<int64_t>(0, told->second.at_ms + kQuietMs - GetTickCount64());
}

void TDamageNotices::ShowPending() {
  if (!showing_ || pending_.empty()) return;
  std::vector<TDamagedFileNote> due;
  int64_t next_ms = -1;
  std::erase_if(pending_, [&](const TDamagedFileNote& note) {
    const int64_t wait = WaitMs(note.file);
    if (wait > 0) {
      next_ms = next_ms < 0 ? wait : std::min(next_ms, wait);
      return false;
    }
    due.push_back(note);
    return true;
  });
  if (next_ms >= 0) wait_->start(static_cast<int>(next_ms));
  if (due.empty()) return;
  for (const TDamagedFileNote& note : due) {
    TTold& told = told_[note.file];
    told.at_ms = GetTickCount64();
    told.copies.insert(note.copy);
  }
  LogText("Told the learner about " + std::to_string(due.size()) + " damaged file(s)");
  ShowNotice(NoticeText(due), MessageKind::Warning);
}

}  // namespace orv
