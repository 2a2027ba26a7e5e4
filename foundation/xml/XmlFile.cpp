#include "foundation/xml/XmlFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/xml/FailedSaves.h"

namespace orv {

namespace {

constexpr std::string_view kTab = "\t";
// The pause before a failing save is tried again: the first, and the longest
// it doubles to.
constexpr int64_t kFirstRetryPauseMs = 1000;
constexpr int64_t kLongestRetryPauseMs = 60000;

// Live files with a delayed save armed. The lock is held while a flush writes,
// so a file cannot be destroyed under it.
struct PendingRegistry {
  std::recursive_mutex lock;
  std::set<TXmlFile*> files;
  // Every live file, so that a rewritten folder can bring its open copies up
  // to date (ReleaseSaves).
  std::set<TXmlFile*> live;
};

PendingRegistry& Pending() {
  static auto* registry = new PendingRegistry();  // outlives every static file
  return *registry;
}

// A held save kept as text: one whose document was closed during the hold,
// or one that could not be written when the hold ended.
struct HeldText {
  std::string file_name;
  std::string text;
  std::string indent;
  // What the file held before it was last rewritten under the save; none
  // when nothing rewrote it.
  std::optional<std::string> base;
  THeldSaveMerge merge;
  // Why its last write failed, and when it is tried again (0: at the next
  // flush or hold).
  TSaveRetry retry;
  int64_t due = 0;
};

// Saves held while another thread rewrites a folder (HoldSaves).
struct SaveHold {
  std::string folder;  // empty: no hold
  std::thread::id holder;
  THeldSaveMerge merge;
  std::map<TXmlFile*, std::string> held;  // file -> indent of its save
  std::vector<HeldText> orphans;
  // The files the other thread rewrote, each with what it held before.
  std::map<std::string, std::string> bases;
  // Saves of closed documents that could not be written; kept across holds.
  std::vector<HeldText> unwritten;
};

SaveHold& Hold() {
  static auto* hold = new SaveHold();
  return *hold;
}

std::string NormalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().generic_string();
}

std::string ReasonText(std::error_code why) {
  return why ? why.message() : std::string("reason unknown");
}

// Logs a file's failure once for each reason and its next success once;
// answers the pause before the next try (0 after a success). A retry doubles
// the pause, any other save starts it afresh.
int64_t NoteSaveOutcome(const std::string& file_name, bool saved, bool retrying,
                        TSaveRetry& retry) {
  if (saved) {
    if (retry.failing) LogText("Saved " + file_name + " again");
    retry = {};
    return 0;
  }
  const std::error_code why = LastSaveError();
  if (!retry.failing || why != retry.reason) {
    LogError("Could not save " + file_name + ": " + ReasonText(why) +
             "; the changes are kept and tried again");
  }
  retry.failing = true;
  retry.reason = why;
  retry.pause_ms = retrying && retry.pause_ms > 0
                       ? std::min(retry.pause_ms * 2, kLongestRetryPauseMs)
                       : kFirstRetryPauseMs;
  return retry.pause_ms;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 0: no document on the way to the root; 1: saved; -1: its save failed.
int SaveEnclosingDocument(TXMLNode* node) {
  for (TXMLNode* current = node; current != nullptr; current = current->Parent()) {
    if (auto* file = dynamic_cast<TXmlFile*>(current)) {
      if (current->Parent() != nullptr) {
        const int outer = SaveEnclosingDocument(current->Parent());
        if (outer != 0) return outer;
      }
      return file->Save(kTab) ? 1 : -1;
    }
    if (current->Parent() == nullptr && current->HasAttr("_filename")) {
      return current->Save(kTab) ? 1 : -1;
    }
  }
  return 0;
}

}  // namespace

bool TXMLNode::SaveDocument(TXMLNode* node) {
  return SaveEnclosingDocument(node) == 1;
}

namespace {

// What the open documents of the folder hold is written before the other
// thread starts, so that it works on their latest content (a save that would
// not change a file writes nothing; read-only documents are left). A
// document that cannot be written now is held, so that its content is merged
// with what the other thread writes.
void SaveOpenFiles(const std::string& root, SaveHold& hold) {
  const std::vector<TXmlFile*> live(Pending().live.begin(), Pending().live.end());
  for (TXmlFile* file : live) {
    if (Pending().live.count(file) == 0 || file->ReadOnly || file->FileName.empty()) continue;
    if (NormalPath(file->FileName).starts_with(root) && !file->Save(kTab)) {
      hold.held[file] = std::string(kTab);
    }
  }
}

// How writing one held save went.
struct HeldWrite {
  bool written = false;
  // When not written: the document to keep (merged, or as held) and what the
  // file holds now, the base of a later merge.
  std::string text;
  std::string base;
  std::error_code error;
  std::string kept_as;
  // Neither merged nor put aside: Text is the save as it was made and Base
  // what the file held before it was rewritten, kept for a later merge.
  bool unmerged = false;
};

// A held save that cannot be merged is put beside the file under a dated
// name that no folder listing takes for a document.
std::string PutAside(const std::string& file_name, TXMLNode& held, std::string_view indent,
                     HeldWrite& outcome) {
  const std::string aside = file_name + "." + FormatYMDHNS("") + ".unmerged";
  LogError("Could not merge the save of " + file_name +
           " made during the sync with what the sync wrote; the file keeps what the sync "
           "wrote and the save is kept in " +
           aside);
  if (held.SaveFormattedToFile(aside, indent)) return aside;
  outcome.error = LastSaveError();
  return {};
}

// Writes the held save of File_name. When another thread rewrote the file
// since Base, the save is merged into what is there now.
HeldWrite WriteHeldSave(const std::string& file_name, TXMLNode& held, std::string_view indent,
                        const std::optional<std::string>& base, const THeldSaveMerge& merge) {
  HeldWrite outcome;
  const std::string now = LoadFileText(file_name);
  TXMLNode merged(held.Tag());
  TXMLNode* document = &held;
  if (base.has_value()) {
    const std::string text = merge ? merge(file_name, held, *base, now) : std::string();
    if (text.empty() || !merged.SetSource(text)) {
      outcome.kept_as = PutAside(file_name, held, indent, outcome);
      if (!outcome.kept_as.empty()) return outcome;
      // Nothing was written: the save waits as it is, against the old base.
      outcome.text = held.GetSource();
      outcome.base = *base;
      outcome.unmerged = true;
      return outcome;
    }
    document = &merged;
  }
  outcome.written = document->SaveFormattedToFile(file_name, indent);
  if (!outcome.written) {
    outcome.error = LastSaveError();
    outcome.text = document->GetSource();
    outcome.base = now;
  }
  return outcome;
}

// Open copies of File_name without a save of their own read what the file
// holds now, so that none of them writes an older tree over it.
void ReadAgainOpenCopies(const std::string& file_name) {
  const std::string path = NormalPath(file_name);
  const std::vector<TXmlFile*> live(Pending().live.begin(), Pending().live.end());
  for (TXmlFile* file : live) {
    if (Pending().live.count(file) == 0 || file->PendingSave != 0 || file->FileName.empty() ||
        NormalPath(file->FileName) != path)
      continue;
    if (!file->LoadFromFile(file->FileName)) LogWarning("Could not read " + path + " again");
  }
}

// Writes the save of a closed document that failed before; a retry, with
// the pauses of an open document's. Answers whether it was written.
bool WriteClosedSave(HeldText& save, TXMLNode& tree, bool retrying) {
  const bool saved = tree.WriteFormattedToFile(save.file_name, save.indent);
  const int64_t pause = NoteSaveOutcome(save.file_name, saved, retrying, save.retry);
  if (!saved) {
    ReportFailedSave({save.file_name, LastSaveError()});
    save.due = GetTickCount64() + pause;
  }
  return saved;
}

// Writes the saves of closed documents that could not be written before
// (only those due when Due_only); those that still fail stay.
void WriteUnwritten(std::vector<HeldText>& unwritten, bool due_only = false) {
  std::vector<HeldText> waiting = std::exchange(unwritten, {});
  const int64_t now = GetTickCount64();
  for (HeldText& save : waiting) {
    if (due_only && (save.due == 0 || save.due >= now)) {
      unwritten.push_back(std::move(save));
      continue;
    }
    TXMLNode tree("~");
    if (!tree.SetSource(save.text)) {
      LogError("Could not read back the held save of " + save.file_name);
      continue;
    }
    if (!save.base.has_value() && !save.merge) {
      if (!WriteClosedSave(save, tree, due_only)) unwritten.push_back(std::move(save));
      continue;
    }
    const HeldWrite outcome =
        WriteHeldSave(save.file_name, tree, save.indent, save.base, save.merge);
    if (outcome.written) ReadAgainOpenCopies(save.file_name);
    if (outcome.written || !outcome.kept_as.empty()) continue;
    save.text = outcome.text;
    save.base = outcome.base;
    unwritten.push_back(std::move(save));
  }
}

// Delayed saves armed during the hold are held now, so that the reading
// again of rewritten files does not drop what they wait to write.
void HoldDelayedSaves(const SaveHold& hold) {
  const std::vector<TXmlFile*> waiting(Pending().files.begin(), Pending().files.end());
  for (TXmlFile* file : waiting) {
    if (Pending().files.count(file) == 0 || !NormalPath(file->FileName).starts_with(hold.folder))
      continue;
    file->Save(kTab);
  }
}

std::optional<std::string> BaseOf(const std::map<std::string, std::string>& bases,
                                  const std::string& file_name) {
  auto found = bases.find(NormalPath(file_name));
  if (found == bases.end()) return std::nullopt;
  return found->second;
}

}  // namespace

void HoldSaves(const std::string& folder, THeldSaveMerge merge) {
  std::lock_guard guard(Pending().lock);
  SaveHold& hold = Hold();
  const std::string root =
      NormalPath(folder.empty() || folder.back() == '/' ? folder : folder + "/");
  hold.folder.clear();
  hold.held.clear();
  hold.orphans.clear();
  hold.bases.clear();
  WriteUnwritten(hold.unwritten);
  SaveOpenFiles(root, hold);
  hold.folder = root;
  hold.holder = std::this_thread::get_id();
  hold.merge = std::move(merge);
}

std::vector<TUnwrittenSave> ReleaseSaves() {
  std::lock_guard guard(Pending().lock);
  SaveHold& hold = Hold();
  if (hold.folder.empty()) return {};
  HoldDelayedSaves(hold);
  hold.folder.clear();
  const std::map<TXmlFile*, std::string> held = std::exchange(hold.held, {});
  const std::vector<HeldText> orphans = std::exchange(hold.orphans, {});
  const std::map<std::string, std::string> bases = std::exchange(hold.bases, {});
  const THeldSaveMerge merge = std::exchange(hold.merge, {});
  std::vector<TUnwrittenSave> failures;
  std::set<TXmlFile*> unsaved;  // open copies that keep a save not yet written
  const auto note = [&](const std::string& file_name, const HeldWrite& outcome) {
    if (!outcome.written) failures.push_back({file_name, outcome.error, outcome.kept_as});
  };
  for (const auto& [file, indent] : held) {
    const HeldWrite outcome =
        WriteHeldSave(file->FileName, *file, indent, BaseOf(bases, file->FileName), merge);
    note(file->FileName, outcome);
    if (outcome.written || !outcome.kept_as.empty()) continue;
    if (outcome.unmerged) {
      // Kept with its base until it can be merged or put aside; the document
      // reads what the other thread wrote (below), so that no later save of
      // it writes the held tree over that.
      hold.unwritten.push_back({file->FileName, outcome.text, indent, outcome.base, merge});
      continue;
    }
    file->KeepUnsaved(outcome.text);
    unsaved.insert(file);
  }
  for (const HeldText& orphan : orphans) {
    TXMLNode tree("~");
    if (!tree.SetSource(orphan.text)) {
      LogError("Could not read back the held save of " + orphan.file_name);
      continue;
    }
    const HeldWrite outcome = WriteHeldSave(orphan.file_name, tree, orphan.indent,
                                            BaseOf(bases, orphan.file_name), merge);
    note(orphan.file_name, outcome);
    if (outcome.written || !outcome.kept_as.empty()) continue;
    hold.unwritten.push_back(
        {orphan.file_name, outcome.text, orphan.indent, outcome.base, merge, {}, 0});
  }
  // Open copies of rewritten files read what is on disk now, so that no
  // later save writes the old tree back over it; a copy that keeps a save
  // not yet written holds the newer content already.
  const std::vector<TXmlFile*> live(Pending().live.begin(), Pending().live.end());
  for (TXmlFile* file : live) {
    if (Pending().live.count(file) == 0 || file->FileName.empty() || unsaved.count(file) != 0)
      continue;
    if (!BaseOf(bases, file->FileName).has_value()) continue;
    if (!file->LoadFromFile(file->FileName)) {
      LogWarning("Could not read " + file->FileName + " again after it was rewritten");
    }
  }
  return failures;
}

std::vector<TFailedSaveNote> FlushPendingSaves() {
  PendingRegistry& registry = Pending();
  std::lock_guard guard(registry.lock);
  const std::vector<TXmlFile*> files(registry.files.begin(), registry.files.end());
  for (TXmlFile* file : files) {
    if (registry.files.count(file) != 0) file->SaveIfDue(true);
  }
  if (Hold().folder.empty()) WriteUnwritten(Hold().unwritten);
  return FailingSaves();
}

std::vector<TFailedSaveNote> FailingSaves() {
  std::lock_guard guard(Pending().lock);
  std::vector<TFailedSaveNote> failing;
  for (TXmlFile* file : Pending().files) {
    if (file->SaveFailing()) failing.push_back({file->FileName, file->SaveFailure()});
  }
  for (const HeldText& save : Hold().unwritten) {
    failing.push_back({save.file_name, save.retry.reason});
  }
  std::sort(failing.begin(), failing.end(),
            [](const TFailedSaveNote& a, const TFailedSaveNote& b) { return a.file < b.file; });
  return failing;
}

int64_t NextSaveRetry() {
  std::lock_guard guard(Pending().lock);
  int64_t next = 0;
  const auto take = [&next](int64_t due) {
    if (due != 0 && (next == 0 || due < next)) next = due;
  };
  for (const TXmlFile* file : Pending().files) {
    if (file->SaveFailing()) take(file->PendingSave);
  }
  for (const HeldText& save : Hold().unwritten) take(save.due);
  return next;
}

void RetryDueSaves() {
  PendingRegistry& registry = Pending();
  std::lock_guard guard(registry.lock);
  const std::vector<TXmlFile*> files(registry.files.begin(), registry.files.end());
  for (TXmlFile* file : files) {
    if (registry.files.count(file) != 0 && file->SaveFailing()) file->SaveIfDue(false);
  }
  if (Hold().folder.empty()) WriteUnwritten(Hold().unwritten, true);
}

std::vector<TFailedSaveNote> DropFailingSaves() {
  std::lock_guard guard(Pending().lock);
  std::vector<TFailedSaveNote> dropped = FailingSaves();
  const std::vector<TXmlFile*> files(Pending().files.begin(), Pending().files.end());
  for (TXmlFile* file : files) {
    if (!file->SaveFailing()) continue;
    file->SetPending(0);
    file->retry_ = {};
    file->dropped_ = file->GetSource();
  }
  Hold().unwritten.clear();
  return dropped;
}

// ---- TXmlFile ---------------------------------------------------------------

TXmlFile::TXmlFile(std::string_view tag) : TXMLNode(tag) {
  std::lock_guard guard(Pending().lock);
  Pending().live.insert(this);
}

TXmlFile::~TXmlFile() {
  std::lock_guard guard(Pending().lock);
  // The delayed save comes first: during a hold it is held like any other,
  // and the held save is then taken along below. One that fails stays with
  // the program, to be written when there is room.
  if (PendingSave != 0 && !ReadOnly && !FileName.empty() && !TXmlFile::Save(kTab) &&
      retry_.failing) {
    LogText("Closed " + FileName + " with changes not yet written; they are kept");
    Hold().unwritten.push_back(
        {FileName, GetSource(), std::string(kTab), std::nullopt, {}, retry_, PendingSave});
  }
  Pending().files.erase(this);
  Pending().live.erase(this);
  // A held save of a file that goes away is kept as text until the hold ends.
  if (auto held = Hold().held.find(this); held != Hold().held.end()) {
    Hold().orphans.push_back({FileName, GetSource(), held->second, std::nullopt, {}, {}, 0});
    Hold().held.erase(held);
  }
}

void TXmlFile::KeepUnsaved(std::string_view text) {
  if (!text.empty() && text != GetSource()) {
    ++loading_;
    if (!SetSource(text)) LogError("Could not take the merged save of " + FileName);
    --loading_;
  }
  SetPending(GetTickCount64());
}

std::string TXmlFile::RootTagFromFileName(std::string_view file_name) {
  std::string name = ExtractFileNameW(file_name);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  std::string tag;
  for (char c : name) {
    if (IsAsciiAlnum(c) || c == '_') tag += c;
  }
  if (tag.empty()) return "file";
  if (tag[0] >= '0' && tag[0] <= '9') tag.insert(0, "n");
  return tag;
}

std::string TXmlFile::GetFileName() {
  return FileName;
}

bool TXmlFile::Open(const std::string& file_name, bool save_if_missing) {
  FileName = file_name;
  dropped_.clear();
  if (TakeUnwrittenSave()) return true;
  if (FileExistsW(FileName)) return LoadFromFile(FileName);
  if (save_if_missing) return Save(kTab);
  return true;
}

void TXmlFile::SetPending(int64_t due) {
  std::lock_guard guard(Pending().lock);
  PendingSave = due;
  if (due != 0) {
    Pending().files.insert(this);
  } else {
    Pending().files.erase(this);
  }
}

bool TXmlFile::Save(std::string_view indent) {
  if (ReadOnly || FileName.empty()) return false;
  if (!dropped_.empty()) {
    if (GetSource() == dropped_) return false;
    dropped_.clear();
  }
  if (PendingSave != 0) SetPending(0);
  std::string watched;  // a file of the held folder written by another thread
  {
    std::lock_guard guard(Pending().lock);
    SaveHold& hold = Hold();
    if (!hold.folder.empty()) {
      const std::string path = NormalPath(FileName);
      if (path.starts_with(hold.folder)) {
        if (std::this_thread::get_id() == hold.holder) {
          hold.held[this] = std::string(indent);
          return true;
        }
        watched = path;
      }
    }
  }
  if (watched.empty()) return KeepIfUnsaved(WriteFormattedToFile(FileName, indent));
  const std::string before = LoadFileText(FileName);
  const bool saved = WriteFormattedToFile(FileName, indent);
  if (LoadFileText(FileName) != before) {
    std::lock_guard guard(Pending().lock);
    Hold().bases.emplace(watched, before);  // the first rewrite keeps what the file held
  }
  return KeepIfUnsaved(saved);
}

bool TXmlFile::KeepIfUnsaved(bool saved) {
  const std::error_code why = LastSaveError();
  {
    // Under the lock: FailingSaves reads the state from any thread.
    std::lock_guard guard(Pending().lock);
    const int64_t pause = NoteSaveOutcome(FileName, saved, retrying_, retry_);
    if (saved) return true;
    // The next try, the close or the program's end writes it.
    SetPending(GetTickCount64() + pause);
  }
  ReportFailedSave({FileName, why});
  return false;
}

bool TXmlFile::TakeUnwrittenSave() {
  std::lock_guard guard(Pending().lock);
  std::vector<HeldText>& unwritten = Hold().unwritten;
  const std::string path = NormalPath(FileName);
  const auto found = std::find_if(unwritten.begin(), unwritten.end(), [&](const HeldText& save) {
    return !save.base.has_value() && !save.merge && NormalPath(save.file_name) == path;
  });
  if (found == unwritten.end()) return false;
  ++loading_;
  const bool taken = SetSource(found->text);
  --loading_;
  if (!taken) return false;
  LogText("Opened " + FileName + " with the changes a closed copy could not write");
  retry_ = found->retry;
  SetPending(std::max<int64_t>(found->due, 1));
  unwritten.erase(found);
  return true;
}

bool TXmlFile::SaveIfDue(bool force) {
  if (PendingSave == 0) return false;
  if (!force && GetTickCount64() <= PendingSave) return false;
  SetPending(0);
  retrying_ = retry_.failing;
  const bool saved = Save(kTab);
  retrying_ = false;
  return saved;
}

void TXmlFile::SaveLater(int seconds) {
  if (ReadOnly || FileName.empty()) return;
  // On a failing save this is a new change: the pauses start afresh.
  if (retry_.failing) retry_.pause_ms = 0;
  if (SaveIfDue(false)) return;
  const int64_t due = GetTickCount64() + static_cast<int64_t>(seconds) * 1000;
  if (PendingSave == 0 || (retry_.failing && PendingSave > due)) SetPending(due);
}

bool TXmlFile::SaveAs(const std::string& new_name, bool keep_name) {
  if (ReadOnly || new_name.empty()) return false;
  if (keep_name) {
    FileName = new_name;
    dropped_.clear();
    return Save(kTab);
  }
  return SaveFormattedToFile(new_name, kTab);
}

bool TXmlFile::LoadFromFile(const std::string& file_name) {
  ++loading_;
  const bool loaded = TXMLNode::LoadFromFile(file_name);
  --loading_;
  return loaded;
}

bool TXmlFile::LoadFromStream(const std::shared_ptr<TStream>& stream) {
  ++loading_;
  const bool loaded = TXMLNode::LoadFromStream(stream);
  --loading_;
  return loaded;
}

// ---- TXmlDataFile -----------------------------------------------------------

TXmlDataFile::~TXmlDataFile() {
  AutoSave = false;
}

TXMLNode* TXmlDataFile::GetOptionsNode() {
  return FindPath("options");
}

TXMLNode* TXmlDataFile::GetDataNode() {
  return FindPath("data");
}

TXMLNode* TXmlDataFile::GetTempNode() {
  return FindPath("~temp");
}

TXMLNode* TXmlDataFile::GetHistoryNode(bool create) {
  return FindNode("history", create);
}

std::string TXmlDataFile::GetOptionDef(std::string_view name, std::string_view def) {
  const TXMLNode* option = GetOptionsNode()->FindNode(name, false);
  return option != nullptr ? option->GetTextA() : std::string(def);
}

int64_t TXmlDataFile::GetOptionInt64Def(std::string_view name, int64_t def) {
  return GetOptionsNode()->GetPathInt64(name, def);
}

bool TXmlDataFile::GetOptionBoolDef(std::string_view name, bool def) {
  return GetOptionsNode()->GetPathBool(name, def);
}

bool TXmlDataFile::GetOptionFlag(int n) {
  return GetOptionInt64("option_" + std::to_string(n)) > 0;
}

void TXmlDataFile::SetOption(std::string_view name, std::string_view value) {
  TXMLNode* options = GetOptionsNode();
  options->FindPath(name)->SetTextA(value);
  options->SortChildren(false, false, false);
  if (AutoSave) Save(kTab);
}

void TXmlDataFile::SetOptionInt64(std::string_view name, int64_t value) {
  SetOption(name, std::to_string(value));
}

void TXmlDataFile::SetOptionBool(std::string_view name, bool value) {
  SetOption(name, value ? "1" : "0");
}

void TXmlDataFile::Changed() {
  if (AutoSave && !IsLoading()) Save(kTab);
}

}  // namespace orv
