#include "app/DamageNotices.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Notices.h"
#include "shell/DamagedFileNames.h"

namespace orv {

TDamageNotices::TDamageNotices(QObject* parent, std::string untold_file)
    : QObject(parent), untold_file_(std::move(untold_file)), wait_(new QTimer(this)) {
  wait_->setObjectName(QStringLiteral("damage_notice_wait"));
  wait_->setSingleShot(true);
  connect(wait_, &QTimer::timeout, this, [this] { ShowPending(); });
  TakeUntold();
  // Documents may be opened on other threads (the folder sync): the note
  // waits in the inbox until this object takes it on its own thread, or
  // keeps it when it ends first.
  SetDamagedFileHook([this](const TDamagedFileNote& note) {
    {
      const std::lock_guard guard(inbox_lock_);
      inbox_.push_back(note);
    }
    QMetaObject::invokeMethod(
        this, [this] { TakeInbox(); }, Qt::QueuedConnection);
  });
}

// The window is gone: what its close and its tear-down met, and what still
// waits, is told at the next start.
TDamageNotices::~TDamageNotices() {
  SetDamagedFileHook({});
  showing_ = false;
  TakeInbox();
  KeepUntold();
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

void TDamageNotices::TakeInbox() {
  std::vector<TDamagedFileNote> notes;
  {
    const std::lock_guard guard(inbox_lock_);
    notes.swap(inbox_);
  }
  for (const TDamagedFileNote& note : notes) Add(note);
}

int64_t TDamageNotices::WaitMs(const std::string& file) const {
  const auto told = told_.find(file);
  if (told == told_.end()) return 0;
  return std::max<int64_t>(0, told->second.at_ms + kQuietMs - GetTickCount64());
}

void TDamageNotices::ShowPending() {
  // A notice shown while the window closes goes with it unread.
  if (!showing_ || pending_.empty() || IsAppClosing()) return;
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
  const int number = ShowNotice(NoticeText(due), MessageKind::Warning);
  if (number != 0) shown_.push_back({number, std::move(due)});
  // What an earlier run kept is told now.
  if (untold_kept_) DeleteFileIfExists(untold_file_);
  untold_kept_ = false;
}

void TDamageNotices::ForgetErased(const std::string& folder) {
  const std::vector<std::string> erased{folder};
  const auto gone = [&erased](const TDamagedFileNote& note) {
    return IsAtOrBelowAnyOf(CanonicalPath(note.file), erased);
  };
  std::erase_if(pending_, gone);
  std::erase_if(shown_, [&gone](TShown& shown) {
    if (std::erase_if(shown.notes, gone) == 0) return false;
    if (shown.notes.empty()) {
      CloseNotice(shown.number);
      return true;
    }
    ChangeNoticeText(shown.number, NoticeText(shown.notes));
    return false;
  });
}

void TDamageNotices::TakeUntold() {
  if (untold_file_.empty() || !FileExistsW(untold_file_)) return;
  TXMLNode kept("untold_damages");
  kept.SetSource(LoadFileText(untold_file_));  // what reads of a cut file
  for (const TXMLNode* item : kept) {
    TDamagedFileNote note{item->GetAttr("file"), item->GetAttr("copy")};
    if (note.file.empty() || note.copy.empty()) continue;
    for (const TXMLNode* earlier : *item) note.earlier.push_back(earlier->GetText());
    note.owner = item->GetAttr("owner");
    note.synced = item->GetAttr("synced") == "1";
    note.translation = item->GetAttr("translation") == "1";
    note.kind_unknown = item->GetAttr("kind_unknown") == "1";
    note.restored = item->GetAttr("restored") == "1";
    Add(note);
  }
  untold_kept_ = true;
}

void TDamageNotices::KeepUntold() const {
  if (untold_file_.empty()) return;
  if (pending_.empty()) {
    DeleteFileIfExists(untold_file_);
    return;
  }
  TXMLNode kept("untold_damages");
  const auto flag = [](bool set) { return set ? "1" : "0"; };
  for (const TDamagedFileNote& note : pending_) {
    TXMLNode* item = kept.AddChild("note");
    item->SetAttr("file", note.file);
    item->SetAttr("copy", note.copy);
    item->SetAttr("owner", note.owner);
    item->SetAttr("synced", flag(note.synced));
    item->SetAttr("translation", flag(note.translation));
    item->SetAttr("kind_unknown", flag(note.kind_unknown));
    item->SetAttr("restored", flag(note.restored));
    for (const std::string& copy : note.earlier) item->AddChildWithText("earlier", copy);
  }
  if (kept.SaveFormattedToFile(untold_file_, "\t"))
    LogText("Kept " + std::to_string(pending_.size()) + " damage notice(s) for the next start");
}

}  // namespace orv
