#include "foundation/xml/SyncFile.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Sha1.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlNodeClasses.h"

namespace orv {

namespace {

constexpr char kTab[] = "\t";
constexpr char kCrLf[] = "\r\n";
// The child of the sync record that marks a repaired document, and those
// beside it that name the elements the damage cut.
constexpr char kRepairedTag[] = "repaired";
constexpr char kCutTag[] = "cut";

bool IsTransient(const TXMLNode* node) {
  return !node->Tag().empty() && node->Tag().front() == '~';
}

bool IsOlder(const TXMLNode* local, const TXMLNode* remote) {
  return local->CompareTimeStamps(remote) < 0;
}

// Local becomes a copy of Remote; a node with children keeps Remote's
// attributes too, so its stamp travels with it.
void CopyNode(TXMLNode* local, const TXMLNode* remote) {
  local->Assign(remote);
  if (remote->Count() > 0) local->AssignAttrs(remote, true);
}

void TakeStamp(TXMLNode* local, const TXMLNode* remote) {
  local->SetTimeStamp(remote->GetTimeStampText());
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) < 0;
}

// Each child of Remote paired with an unpaired child of Local of the same
// tag: the one with the same unique number when the remote child has one,
// else the next in order. Transient remote children take no part.
struct ChildPairs {
  std::vector<std::pair<TXMLNode*, TXMLNode*>> pairs;  // local, remote
  std::vector<TXMLNode*> unpaired;                     // remote children without a partner
};

ChildPairs PairChildren(TXMLNode* local, TXMLNode* remote) {
  std::map<std::string, std::vector<TXMLNode*>, std::less<>> unpaired;
  for (auto it = local->end(); it != local->begin();) {
    --it;
    unpaired[(*it)->Tag()].push_back(*it);  // last first: the next in order is at the back
  }
  ChildPairs result;
  for (TXMLNode* child : *remote) {
    if (IsTransient(child)) continue;
    auto found = unpaired.find(child->Tag());
    if (found == unpaired.end() || found->second.empty()) {
      result.unpaired.push_back(child);
      continue;
    }
    std::vector<TXMLNode*>& candidates = found->second;
    auto partner = std::prev(candidates.end());
    if (child->Uni != 0) {
      auto same = std::find_if(candidates.rbegin(), candidates.rend(),
                               [&](const TXMLNode* node) { return node->Uni == child->Uni; });
      if (same != candidates.rend()) partner = std::prev(same.base());
    }
    result.pairs.emplace_back(*partner, child);
    candidates.erase(partner);
  }
  return result;
}

// The remote partner of Local; nil when it has none.
TXMLNode* PartnerOf(const ChildPairs& paired, const TXMLNode* local) {
  for (const auto& [mine, theirs] : paired.pairs) {
    if (mine == local) return theirs;
  }
  return nullptr;
}

// The same element as written: tag, attributes, text and children.
bool SameNode(TXMLNode* a, TXMLNode* b) {
  return a->GetSource() == b->GetSource();
}

// Renames the root's sync record transient, so that it takes no part in a
// merge (Create: a missing record is added as a transient one).
void HideSyncRecord(TXMLNode& root, bool create) {
  if (TXMLNode* record = root.FindNode("sync", create)) record->SetTag("~sync");
}

// Ends the repair note of a sync record.
void EndRepairNote(TXMLNode& record) {
  record.DeleteChildByTag(kRepairedTag);
  while (record.FindNode(kCutTag, false) != nullptr) record.DeleteChildByTag(kCutTag);
}

// Switches a data file's save-on-change off for a scope.
class AutoSavePause {
 public:
  explicit AutoSavePause(TXmlDataFile& file) : file_(file), saved_(file.AutoSave) {
    file_.AutoSave = false;
  }
  ~AutoSavePause() { file_.AutoSave = saved_; }
  AutoSavePause(const AutoSavePause&) = delete;
  AutoSavePause& operator=(const AutoSavePause&) = delete;

 private:
  TXmlDataFile& file_;
  bool saved_;
};

}  // namespace

TSyncFile::TSyncFile(std::string_view tag) : TXmlDataFile(tag) {}

std::string MergeTextLines(const TXMLNode& local, const TXMLNode& remote) {
  std::vector<std::string> lines = local.CreateTextList(false);
  for (std::string& line : remote.CreateTextList(false)) lines.push_back(std::move(line));
  std::erase_if(lines, [](const std::string& line) { return TrimText(line).empty(); });
  std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);
  for (size_t i = lines.size(); i-- > 1;) {
    if (TrimText(lines[i - 1]) == TrimText(lines[i])) lines.erase(lines.begin() + i - 1);
  }
  std::string text;
  for (const std::string& line : lines) text += line + kCrLf;
  return text;
}

int TSyncFile::GetMergeMode(const TXMLNode* local, const TXMLNode* remote, std::string& separator) {
  separator.clear();
  if (local == nullptr || remote == nullptr) {
    if (local != nullptr) return kKeepLocal;
    return remote != nullptr ? kTakeRemote : kNewerWins;
  }
  separator = kCrLf;
  const int64_t forced = local->GetAttrInt64("merge");
  if (forced != 0) return static_cast<int>(forced);
  const std::string key = "[" + local->Tag() + "]";
  if (UnionTags.find(key) != std::string::npos) return kUnion;
  if (AppendTags.find(key) != std::string::npos) return kAppend;
  if (PrependTags.find(key) != std::string::npos) return kPrepend;
  return kNewerWins;
}

bool TSyncFile::CustomMerge(TXMLNode* /*local*/, TXMLNode* /*remote*/) {
  return false;
}

void TSyncFile::MergeLeaf(TXMLNode* local, TXMLNode* remote) {
  if (CustomMerge(local, remote)) return;
  std::string separator;
  const int mode = GetMergeMode(local, remote, separator);
  const bool older = IsOlder(local, remote);
  if (mode == kNewerWins || mode == kNewerWinsWhole) {
    if (RemoteWins(local, remote)) CopyNode(local, remote);
    return;
  }
  if (mode == kKeepLocal) return;
  const std::string& mine = local->GetText();
  const std::string& theirs = remote->GetText();
  if (mine.empty() || theirs.empty()) separator.clear();
  switch (mode) {
    case kTakeRemote:
      local->SetText(theirs);
      break;
    case kAppend:
      local->SetText(mine + separator + theirs);
      break;
    case kPrepend:
      local->SetText(theirs + separator + mine);
      break;
    case kUnion:
      local->SetText(MergeTextLines(*local, *remote));
      break;
    default:
      break;
  }
  if (older && !theirs.empty()) TakeStamp(local, remote);
}

bool TSyncFile::RemoteWins(const TXMLNode* local, const TXMLNode* remote) const {
  if (IsOlder(local, remote)) return true;
  // A damaged file is read up to its damage: the element cut inside its text
  // keeps its stamp but only the text before the cut.
  return cut_nodes_.contains(local) && !remote->GetText().empty() && !IsOlder(remote, local);
}

void TSyncFile::MergeNodes(TXMLNode* local, TXMLNode* remote) {
  if (IsTransient(local) || IsTransient(remote)) return;
  if (local->IsTrash()) {
    if (!remote->IsTrash() && IsOlder(local, remote)) {
      CopyNode(local, remote);
    } else {
      local->Clear(true);
    }
    return;
  }
  if (remote->IsTrash()) {
    // The marker keeps the remote deletion's time, so an edit made elsewhere
    // after the deletion still wins against it.
    if (IsOlder(local, remote)) {
      local->MarkTrash(false);
      TakeStamp(local, remote);
    }
    return;
  }
  if (local->MergeWith(remote)) return;
  if (local->Count() == 0 && remote->Count() == 0) {
    MergeLeaf(local, remote);
    return;
  }
  std::string separator;
  if (GetMergeMode(local, remote, separator) == kNewerWinsWhole) {
    if (IsOlder(local, remote)) CopyNode(local, remote);
    return;
  }
  if (IsOlder(local, remote)) TakeStamp(local, remote);
  MergeChildren(local, remote);
}

void TSyncFile::MergeChildren(TXMLNode* local, TXMLNode* remote) {
  const ChildPairs paired = PairChildren(local, remote);
  for (const auto& [mine, theirs] : paired.pairs) MergeNodes(mine, theirs);
  for (TXMLNode* child : paired.unpaired) {
    if (TXMLNode* copy = local->AddChild(child->Tag())) CopyNode(copy, child);
  }
  local->SortChildren(true, false, false);
}

void TSyncFile::MergeNodesSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote) {
  if (IsTransient(local) || IsTransient(remote)) return;
  if (base == nullptr) {
    MergeNodes(local, remote);
    return;
  }
  if (SameNode(local, base)) {
    CopyNode(local, remote);
    return;
  }
  if (SameNode(remote, base)) return;
  // Both sides changed the node: a leaf, a deletion or a node merged as a
  // whole goes by the rules of Merge; the children of any other node are
  // merged one by one against theirs in Base.
  std::string separator;
  if (local->Count() == 0 || remote->Count() == 0 || local->IsTrash() || remote->IsTrash() ||
      GetMergeMode(local, remote, separator) == kNewerWinsWhole) {
    MergeNodes(local, remote);
    return;
  }
  if (local->MergeWith(remote)) return;
  if (local->GetAttrsText() == base->GetAttrsText()) {
    local->AssignAttrs(remote, true);
  } else if (IsOlder(local, remote)) {
    TakeStamp(local, remote);
  }
  MergeChildrenSince(local, base, remote);
}

void TSyncFile::MergeChildrenSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote) {
  const ChildPairs paired = PairChildren(local, remote);
  const ChildPairs mine_then = PairChildren(local, base);
  const ChildPairs theirs_then = PairChildren(remote, base);
  std::set<const TXMLNode*> kept;
  for (const auto& [mine, theirs] : paired.pairs) {
    kept.insert(mine);
    TXMLNode* then = PartnerOf(mine_then, mine);
    MergeNodesSince(mine, then == PartnerOf(theirs_then, theirs) ? then : nullptr, theirs);
  }
  // A child that only this side still has was removed by the other side:
  // it goes unless it was changed here.
  for (int i = local->Count(); i-- > 0;) {
    TXMLNode* mine = local->GetChild(i);
    if (kept.count(mine) != 0 || IsTransient(mine)) continue;
    TXMLNode* then = PartnerOf(mine_then, mine);
    if (then != nullptr && SameNode(mine, then)) local->DeleteChild(i);
  }
  // One that only the other side has was added there, or removed here; a
  // removal gives way to a change made there.
  for (TXMLNode* theirs : paired.unpaired) {
    TXMLNode* then = PartnerOf(theirs_then, theirs);
    if (then != nullptr && SameNode(theirs, then)) continue;
    if (TXMLNode* copy = local->AddChild(theirs->Tag())) CopyNode(copy, theirs);
  }
  local->SortChildren(true, false, false);
}

template <class Step>
bool TSyncFile::MergeCopy(TXMLNode* other, Step step) {
  RegisterSyncNodeClasses();
  DeleteChildByTag("~original");
  DeleteChildByTag("~merged");
  std::string result;
  const char* stage = "reading the document";
  try {
    TXMLNode copy(Tag());
    if (!copy.SetSource(GetSource())) throw std::runtime_error(GetParseError());
    stage = "merging";
    if (other == nullptr) throw std::runtime_error("no remote version");
    HideSyncRecord(copy, true);
    step(copy, stage);
    stage = "sorting";
    copy.SortChildren(true, false, false);
    stage = "writing the merged text";
    result = copy.GetSource();
  } catch (const std::exception& error) {
    LogError("Merge of " + FileName + ": " + stage + ": " + error.what());
    result.clear();
  } catch (...) {
    LogError("Merge of " + FileName + ": " + stage + ": unknown error");
    result.clear();
  }
  if (result.empty()) LogError("Merge of " + FileName + ": no merged text after " + stage);
  FindNode("~merged", true)->SetSortKey(result);
  return !result.empty();
}

bool TSyncFile::Merge(TXMLNode* other) {
  const std::vector<std::string> cuts = IsRepaired() ? RepairCuts() : std::vector<std::string>();
  const bool merged = MergeCopy(other, [&](TXMLNode& copy, const char*&) {
    for (const std::string& path : cuts) {
      if (const TXMLNode* cut = FindCutNode(copy, path)) cut_nodes_.insert(cut);
    }
    MergeNodes(&copy, other);
    cut_nodes_.clear();
  });
  cut_nodes_.clear();
  return merged;
}

bool TSyncFile::MergeSince(TXMLNode* base, TXMLNode* other) {
  return MergeCopy(other, [&](TXMLNode& copy, const char*& stage) {
    stage = "reading the base";
    TXMLNode then(Tag());
    if (base == nullptr || !then.SetSource(base->GetSource()))
      throw std::runtime_error("no base version");
    HideSyncRecord(then, false);
    stage = "merging";
    MergeNodesSince(&copy, &then, other);
  });
}

std::string TSyncFile::GetMergedText() {
  return FindNode("~merged", true)->SortKey();
}

template <class Step>
bool TSyncFile::WithSyncRecord(Step step) {
  {
    AutoSavePause pause(*this);
    TXMLNode* local = FindNode("local", false);
    if (local != nullptr) local->SetTag("~local");
    TXMLNode* record = FindNode("sync", false);
    if (record == nullptr) record = FindNode("~sync", true);
    record->SetTag("~sync");
    step(*record);
    record->SetTag("sync");
    if (local != nullptr) local->SetTag("local");
  }
  return Save(kTab);
}

bool TSyncFile::IsChanged() {
  bool changed = false;
  WithSyncRecord(
      [&](TXMLNode& record) { changed = Sha1Hex(GetSource()) != record.GetPathText("sha1"); });
  return changed;
}

bool TSyncFile::MarkSynced(std::string_view code) {
  return WithSyncRecord([&](TXMLNode& record) {
    EndRepairNote(record);
    const std::string hash = Sha1Hex(GetSource());
    record.FindNode("sha1", true)->SetText(hash);
    record.FindNode("date", true)->SetText(FormatYMDHN("-"));
    record.FindNode("code", true)->SetText(code);
  });
}

bool TSyncFile::MarkMergedWith(std::string_view code) {
  return WithSyncRecord([&](TXMLNode& record) {
    EndRepairNote(record);
    record.DeleteChildByTag("sha1");
    record.FindNode("date", true)->SetText(FormatYMDHN("-"));
    record.FindNode("code", true)->SetText(code);
  });
}

void TSyncFile::MarkRepaired(const std::optional<std::string>& cut_path) {
  AutoSavePause pause(*this);
  TXMLNode* record = FindNode("sync", true);
  record->FindNode(kRepairedTag, true)->SetText(FormatYMDHN("-"));
  if (!cut_path) return;
  const std::vector<std::string> noted = RepairCuts();
  if (std::find(noted.begin(), noted.end(), *cut_path) != noted.end()) return;
  record->AddChildWithText(kCutTag, *cut_path);
}

bool TSyncFile::IsRepaired() const {
  return !GetPathText(std::string("sync > ") + kRepairedTag).empty();
}

std::vector<std::string> TSyncFile::RepairCuts() const {
  std::vector<std::string> cuts;
  const auto record =
      std::find_if(begin(), end(), [](const TXMLNode* child) { return child->Tag() == "sync"; });
  if (record == end()) return cuts;
  for (const TXMLNode* child : **record) {
    if (child->Tag() == kCutTag) cuts.push_back(TrimText(child->GetText()));
  }
  return cuts;
}

std::string MergeSavedDocument(const std::string& file_name, TXMLNode& held,
                               const std::string& base, const std::string& written) {
  return MergeSavedDocumentAs<TSyncFile>(file_name, held, base, written);
}

void RegisterSyncNodeClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterXmlNodeClass<TTranslationStrings>("translations"); });
}

}  // namespace orv
