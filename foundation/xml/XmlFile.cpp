#include "foundation/xml/XmlFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/xml/FailedSaves.h"

namespace orv {

namespace {

constexpr std::string_view kTab = "\t";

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

// The held save of a file that was destroyed before the hold ended.
struct HeldText {
  std::string file_name;
  std::string text;
  std::string indent;
};

// Saves held while another thread rewrites a folder (HoldSaves).
struct SaveHold {
  std::string folder;  // empty: no hold
  std::thread::id holder;
  THeldSaveMerge merge;
  std::map<TXmlFile*, std::string> held;  // file -> indent of its save
  std::vector<HeldText> orphans;
  std::set<std::string> rewritten;
};

SaveHold& Hold() {
  static auto* hold = new SaveHold();
  return *hold;
}

std::string NormalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().generic_string();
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
// not change a file writes nothing; read-only documents are left).
void SaveOpenFiles(const std::string& root) {
  const std::vector<TXmlFile*> live(Pending().live.begin(), Pending().live.end());
  for (TXmlFile* file : live) {
    if (Pending().live.count(file) == 0 || file->ReadOnly || file->FileName.empty()) continue;
    if (NormalPath(file->FileName).starts_with(root)) file->Save(kTab);
  }
}

// Writes the held save of File_name, which another thread rewrote meanwhile,
// merged into what is there now.
void WriteMergedSave(const std::string& file_name, TXMLNode& held, std::string_view indent,
                     const THeldSaveMerge& merge) {
  const std::string written = LoadFileText(file_name);
  const std::string merged = merge ? merge(file_name, held, written) : std::string();
  TXMLNode result(held.Tag());
  if (!merged.empty() && result.SetSource(merged)) {
    result.SaveFormattedToFile(file_name, indent);
    return;
  }
  LogError("Could not merge the save of " + file_name +
           " made during the sync with what the sync wrote; the save is written as it is");
  held.SaveFormattedToFile(file_name, indent);
}

}  // namespace

void HoldSaves(const std::string& folder, THeldSaveMerge merge) {
  std::lock_guard guard(Pending().lock);
  SaveHold& hold = Hold();
  const std::string root =
      NormalPath(folder.empty() || folder.back() == '/' ? folder : folder + "/");
  hold.folder.clear();
  SaveOpenFiles(root);
  hold.folder = root;
  hold.holder = std::this_thread::get_id();
  hold.merge = std::move(merge);
  hold.held.clear();
  hold.orphans.clear();
  hold.rewritten.clear();
}

void ReleaseSaves() {
  std::lock_guard guard(Pending().lock);
  SaveHold& hold = Hold();
  if (hold.folder.empty()) return;
  hold.folder.clear();
  const std::map<TXmlFile*, std::string> held = std::exchange(hold.held, {});
  const std::vector<HeldText> orphans = std::exchange(hold.orphans, {});
  const std::set<std::string> rewritten = std::exchange(hold.rewritten, {});
  const THeldSaveMerge merge = std::exchange(hold.merge, {});
  for (const auto& [file, indent] : held) {
    if (rewritten.count(NormalPath(file->FileName)) == 0) {
      file->Save(indent);
    } else {
      WriteMergedSave(file->FileName, *file, indent, merge);
    }
  }
  for (const HeldText& orphan : orphans) {
    TXMLNode tree("~");
    if (tree.SetSource(orphan.text)) {
      WriteMergedSave(orphan.file_name, tree, orphan.indent, merge);
    } else {
      LogError("Could not read back the held save of " + orphan.file_name);
    }
  }
  // Open copies of rewritten files read what is on disk now, so that no
  // later save writes the old tree back over it.
  const std::vector<TXmlFile*> live(Pending().live.begin(), Pending().live.end());
  for (TXmlFile* file : live) {
    if (Pending().live.count(file) == 0 || file->FileName.empty()) continue;
    if (rewritten.count(NormalPath(file->FileName)) == 0) continue;
    if (!file->LoadFromFile(file->FileName)) {
      LogWarning("Could not read " + file->FileName + " again after it was rewritten");
    }
  }
}

void FlushPendingSaves() {
  PendingRegistry& registry = Pending();
  std::lock_guard guard(registry.lock);
  const std::vector<TXmlFile*> files(registry.files.begin(), registry.files.end());
  for (TXmlFile* file : files) {
    if (registry.files.count(file) != 0) file->SaveIfDue(true);
  }
}

// ---- TXmlFile ---------------------------------------------------------------

TXmlFile::TXmlFile(std::string_view tag) : TXMLNode(tag) {
  std::lock_guard guard(Pending().lock);
  Pending().live.insert(this);
}

TXmlFile::~TXmlFile() {
  std::lock_guard guard(Pending().lock);
  Pending().live.erase(this);
  // A held save of a file that goes away is written now when nothing rewrote
  // it, else kept to be merged when the hold ends.
  if (auto held = Hold().held.find(this); held != Hold().held.end()) {
    const std::string indent = held->second;
    Hold().held.erase(held);
    if (Hold().rewritten.count(NormalPath(FileName)) == 0) {
      SaveFormattedToFile(FileName, indent);
    } else {
      Hold().orphans.push_back({FileName, GetSource(), indent});
    }
  }
  if (PendingSave != 0) TXmlFile::Save(kTab);
  Pending().files.erase(this);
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
  if (watched.empty()) return KeepIfUnsaved(SaveFormattedToFile(FileName, indent));
  const std::string before = LoadFileText(FileName);
  const bool saved = SaveFormattedToFile(FileName, indent);
  if (LoadFileText(FileName) != before) {
    std::lock_guard guard(Pending().lock);
    Hold().rewritten.insert(watched);
  }
  return KeepIfUnsaved(saved);
}

bool TXmlFile::KeepIfUnsaved(bool saved) {
  if (saved) return true;
  ReportFailedSave({FileName, LastSaveError()});
  // Due at once: the next save, the close or the program's end writes it.
  if (PendingSave == 0) SetPending(std::max<int64_t>(GetTickCount64(), 1));
  return false;
}

bool TXmlFile::SaveIfDue(bool force) {
  if (PendingSave == 0) return false;
  if (!force && GetTickCount64() <= PendingSave) return false;
  SetPending(0);
  return Save(kTab);
}

void TXmlFile::SaveLater(int seconds) {
  if (ReadOnly || FileName.empty()) return;
  if (SaveIfDue(false)) return;
  if (PendingSave == 0) SetPending(GetTickCount64() + static_cast<int64_t>(seconds) * 1000);
}

bool TXmlFile::SaveAs(const std::string& new_name, bool keep_name) {
  if (ReadOnly || new_name.empty()) return false;
  if (keep_name) {
    FileName = new_name;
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
