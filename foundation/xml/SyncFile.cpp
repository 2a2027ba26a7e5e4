#include "foundation/xml/SyncFile.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Sha1.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlNodeClasses.h"

namespace orv {

namespace {

constexpr char kTab[] = "\t";
constexpr char kCrLf[] = "\r\n";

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
    if (older) CopyNode(local, remote);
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

// Pairs each remote child with an unpaired local child of the same tag: the
// one with the same unique number when the remote child has one, else the
// next in order. A remote child left without a partner is appended as a copy.
void TSyncFile::MergeChildren(TXMLNode* local, TXMLNode* remote) {
  std::map<std::string, std::vector<TXMLNode*>, std::less<>> unpaired;
  for (auto it = local->end(); it != local->begin();) {
    --it;
    unpaired[(*it)->Tag()].push_back(*it);  // last first: the next in order is at the back
  }
  std::vector<std::pair<TXMLNode*, TXMLNode*>> pairs;
  std::vector<TXMLNode*> unmatched;
  for (TXMLNode* child : *remote) {
    if (IsTransient(child)) continue;
    auto found = unpaired.find(child->Tag());
    if (found == unpaired.end() || found->second.empty()) {
      unmatched.push_back(child);
      continue;
    }
    std::vector<TXMLNode*>& candidates = found->second;
    auto partner = std::prev(candidates.end());
    if (child->Uni != 0) {
      auto same = std::find_if(candidates.rbegin(), candidates.rend(),
                               [&](const TXMLNode* node) { return node->Uni == child->Uni; });
      if (same != candidates.rend()) partner = std::prev(same.base());
    }
    pairs.emplace_back(*partner, child);
    candidates.erase(partner);
  }
  for (auto& [mine, theirs] : pairs) MergeNodes(mine, theirs);
  for (TXMLNode* child : unmatched) {
    if (TXMLNode* copy = local->AddChild(child->Tag())) CopyNode(copy, child);
  }
  local->SortChildren(true, false, false);
}

bool TSyncFile::Merge(TXMLNode* other) {
  RegisterSyncNodeClasses();
  DeleteChildByTag("~original");
  DeleteChildByTag("~merged");
  std::string result;
  const char* step = "reading the document";
  try {
    TXMLNode copy(Tag());
    if (!copy.SetSource(GetSource())) throw std::runtime_error(GetParseError());
    step = "merging";
    if (other == nullptr) throw std::runtime_error("no remote version");
    copy.FindNode("sync", true)->SetTag("~sync");
    MergeNodes(&copy, other);
    step = "sorting";
    copy.SortChildren(true, false, false);
    step = "writing the merged text";
    result = copy.GetSource();
  } catch (const std::exception& error) {
    LogError("Merge of " + FileName + ": " + step + ": " + error.what());
    result.clear();
  } catch (...) {
    LogError("Merge of " + FileName + ": " + step + ": unknown error");
    result.clear();
  }
  if (result.empty()) LogError("Merge of " + FileName + ": no merged text after " + step);
  FindNode("~merged", true)->SetSortKey(result);
  return !result.empty();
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
    const std::string hash = Sha1Hex(GetSource());
    record.FindNode("sha1", true)->SetText(hash);
    record.FindNode("date", true)->SetText(FormatYMDHN("-"));
    record.FindNode("code", true)->SetText(code);
  });
}

bool TSyncFile::MarkMergedWith(std::string_view code) {
  return WithSyncRecord([&](TXMLNode& record) {
    record.DeleteChildByTag("sha1");
    record.FindNode("date", true)->SetText(FormatYMDHN("-"));
    record.FindNode("code", true)->SetText(code);
  });
}

void RegisterSyncNodeClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterXmlNodeClass<TTranslationStrings>("translations"); });
}

}  // namespace orv
