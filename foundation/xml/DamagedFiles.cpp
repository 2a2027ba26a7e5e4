#include "foundation/xml/DamagedFiles.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/NoteHook.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

namespace {

TNoteHook<TDamagedFileNote>& Hook() {
  static TNoteHook<TDamagedFileNote> hook;
  return hook;
}

}  // namespace

void SetDamagedFileHook(TDamagedFileHook hook) {
  Hook().Set(std::move(hook));
}

void ReportDamagedFile(const TDamagedFileNote& note) {
  Hook().Report(note);
}

std::string DamagedCopyName(const std::string& file_name, int age) {
  return file_name + ".~bad" + (age > 1 ? std::to_string(age) : std::string());
}

std::vector<std::string> DamagedCopies(const std::string& file_name) {
  std::vector<std::string> copies;
  for (int age = 1; age <= kDamagedCopiesKept; ++age) {
    const std::string copy = DamagedCopyName(file_name, age);
    if (FileExistsW(copy)) copies.push_back(copy);
  }
  return copies;
}

namespace {

bool IsKeptAsNewest(const std::string& file_name) {
  const std::string newest = DamagedCopyName(file_name);
  return FileExistsW(newest) && LoadFileText(newest) == LoadFileText(file_name);
}

// Makes room for a new newest copy: every kept copy moves one age older, the
// oldest is removed. False when a copy could not be moved.
bool AgeDamagedCopies(const std::string& file_name) {
  if (!DeleteFileIfExists(DamagedCopyName(file_name, kDamagedCopiesKept))) return false;
  for (int age = kDamagedCopiesKept - 1; age >= 1; --age) {
    const std::string copy = DamagedCopyName(file_name, age);
    if (FileExistsW(copy) && !RenameFileW(copy, DamagedCopyName(file_name, age + 1))) return false;
  }
  return true;
}

// The newest damaged copy, made unless it holds the original already; empty
// when it could not be made.
std::string KeepAsNewestCopy(const std::string& file_name) {
  const std::string copy = DamagedCopyName(file_name);
  if (IsKeptAsNewest(file_name)) return copy;
  if (AgeDamagedCopies(file_name) && CopyFileNoReplace(file_name, copy)) return copy;
  return {};
}

// The root's name in a text cut inside the root's start tag, when the name
// stands whole before the cut (a blank or "/" follows it); empty otherwise, and
// when the start tag is whole (the reader took its name then).
std::string RootNameBeforeCut(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  size_t at = text.find('<');
  // A declaration or a comment before the root is passed over.
  while (at != npos && (text.substr(at, 2) == "<?" || text.substr(at, 2) == "<!")) {
    const size_t end = text.find('>', at);
    at = end == npos ? npos : text.find('<', end);
  }
  if (at == npos) return {};
  const std::string_view start = text.substr(at + 1);
  if (start.find('>') != npos) return {};
  const auto blank = std::find_if(start.begin(), start.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '/';
  });
  if (blank == start.end()) return {};  // the name may go on beyond the cut
  const std::string_view name = start.substr(0, static_cast<size_t>(blank - start.begin()));
  return IsXmlName(name) ? std::string(name) : std::string();
}

// A file cut inside its root's start tag keeps the root's name when it can
// be read whole.
void KeepReadableRootName(TXmlFile& file, const std::string& name) {
  const std::string read = RootNameBeforeCut(LoadFileText(name));
  if (!read.empty()) file.SetTag(read);
}

// The whole lines of a text cut inside a line: a history day keeps no line
// that the cut went through; nor does a text of several lines, whose last
// line the cut most likely shortened.
std::string WholeLines(const std::string& text) {
  const size_t last_break = text.rfind('\n');
  std::string whole = last_break == std::string::npos ? std::string() : text.substr(0, last_break);
  if (whole.ends_with('\r')) whole.pop_back();
  return whole;
}

// Reads Text into Tree as far as it reads, under Tree's tag, keeping of a
// text the damage cut what the repair keeps. Answers whether Text read whole;
// Cut is the element the damage cut, nil when none.
bool ReadSalvaged(TXMLNode& tree, std::string_view text, const TXMLNode** cut) {
  const std::string tag = tree.Tag();
  const bool whole = tree.SetSource(text) && GetParseDropCount() == 0;
  const std::optional<TXMLParseCut> cut_at = GetParseCut();
  tree.SetTag(tag);
  if (cut != nullptr) *cut = nullptr;
  if (whole || !cut_at) return whole;
  // A value the salvage leaves out is no cut element any more.
  const TXMLNode* cut_node = FindCutNode(tree, cut_at->path);
  const TXMLNode* parent = cut_node != nullptr ? cut_node->Parent() : nullptr;
  const int siblings = parent != nullptr ? parent->Count() : 0;
  SalvageCutText(tree, *cut_at);
  const bool left_out = parent != nullptr && parent->Count() != siblings;
  if (cut != nullptr && !left_out) *cut = FindCutNode(tree, cut_at->path);
  return false;
}

// Takes out of Base each element that Kept has no partner for (the next of
// the same tag, in order); the element the damage cut takes Kept's text.
void KeepWhatSurvived(TXMLNode& base, const TXMLNode& kept, const TXMLNode* cut) {
  if (&kept == cut && kept.Count() == 0 && base.Count() == 0) base.SetText(kept.GetText());
  std::map<std::string, std::vector<const TXMLNode*>, std::less<>> partners;
  for (const TXMLNode* child : kept) partners[child->Tag()].push_back(child);
  std::map<std::string, size_t, std::less<>> taken;
  for (int i = 0; i < base.Count();) {
    TXMLNode* child = base.GetChild(i);
    const auto found = partners.find(child->Tag());
    size_t& next = taken[child->Tag()];
    if (found == partners.end() || next >= found->second.size()) {
      base.DeleteChild(i);
      continue;
    }
    KeepWhatSurvived(*child, *found->second[next++], cut);
    ++i;
  }
}

}  // namespace

std::optional<TSalvagedMerge> SalvageForMerge(std::string_view damaged, const std::string& tag,
                                              std::string_view base) {
  TXMLNode kept(tag);
  const TXMLNode* cut = nullptr;
  if (ReadSalvaged(kept, damaged, &cut)) return std::nullopt;
  TXMLNode then(tag);
  ReadSalvaged(then, base, nullptr);
  KeepWhatSurvived(then, kept, cut);
  return TSalvagedMerge{kept.GetSource(), then.GetSource()};
}

std::string SalvagedText(std::string_view text, const std::string& tag) {
  TXMLNode kept(tag);
  if (ReadSalvaged(kept, text, nullptr)) return std::string(text);
  return kept.GetSource();
}

void SalvageCutText(TXMLNode& document, const TXMLParseCut& cut) {
  if (!cut.in_text) return;
  TXMLNode* node = FindCutNode(document, cut.path);
  if (node == nullptr || node->Count() > 0) return;
  const std::string& text = node->GetText();
  if (text.find('\n') != std::string::npos || IsHistoryDay(*node)) {
    node->SetText(WholeLines(text));
    return;
  }
  // A synced document takes the value back from the service.
  if (dynamic_cast<const TSyncFile*>(&document) != nullptr) return;
  LogWarning("The value of " + (cut.path.empty() ? document.Tag() : cut.path) +
             " was cut short and is left out");
  if (node == &document) {
    node->SetText({});
  } else {
    node->DeleteSelf();
  }
}

TXMLNode* FindCutNode(TXMLNode& root, std::string_view cut_path) {
  TXMLNode* node = &root;
  while (node != nullptr && !cut_path.empty()) {
    const size_t gt = cut_path.find(" > ");
    const std::string_view tag = cut_path.substr(0, gt);
    cut_path = gt == std::string_view::npos ? std::string_view() : cut_path.substr(gt + 3);
    TXMLNode* found = nullptr;
    for (TXMLNode* child : *node) {
      if (child->Tag() == tag) found = child;
    }
    node = found;
  }
  return node;
}

std::string KeepDamagedOriginal(const std::string& file_name, const std::string& why) {
  const std::string copy = KeepAsNewestCopy(file_name);
  if (copy.empty()) {
    LogError(why + "; the original could not be kept as " + DamagedCopyName(file_name));
  } else {
    LogError(why + "; the original is kept as " + copy);
  }
  return copy;
}

std::string OpenRepairing(TXmlFile& file, const std::string& name, bool save_if_missing,
                          std::string_view expected_root, const std::string& owner, bool synced) {
  if (!FileExistsW(name)) {
    file.Open(name, save_if_missing);
    return {};
  }
  if (!TXMLNode::OpenReadStream(name)) {
    // Unreadable is not damaged: nothing may be written over it.
    file.FileName = name;
    file.ReadOnly = true;
    LogError("Cannot open " + name + "; it is left as it is and not saved");
    return {};
  }
  // Taken before the load, which may change the tag it is often read from.
  const std::string root(expected_root);
  const bool parsed = file.Open(name, false);
  bool damaged = !parsed || GetParseDropCount() > 0;
  const std::optional<TXMLParseCut> cut = parsed ? std::nullopt : GetParseCut();
  // The load kept the original of a file that did not read whole.
  std::string copy = damaged ? KeepAsNewestCopy(name) : std::string();
  if (!parsed && !copy.empty()) KeepReadableRootName(file, name);
  if (!root.empty() && file.Tag() != root) {
    copy = KeepDamagedOriginal(
        name, "Damaged " + name + ": its root is <" + file.Tag() + ">, not <" + root + ">");
    file.SetTag(root);
    damaged = true;
  }
  if (!damaged) return {};
  if (copy.empty()) {
    // Never written over while its original is nowhere else.
    file.ReadOnly = true;
    return {};
  }
  // What could be read of a synced document must not stand for the whole of
  // it on the service: its next sync merges it with the service's version.
  // The cut is noted wherever it fell: inside an element's text, or in the
  // tag after it, which took what followed.
  if (auto* synced_file = dynamic_cast<TSyncFile*>(&file)) {
    synced_file->MarkRepaired(cut ? std::optional(cut->path) : std::nullopt);
  }
  // The file holds what could be read from now on, so the damage is met once.
  if (!file.ReadOnly) file.Save("\t");
  std::vector<std::string> earlier = DamagedCopies(name);
  std::erase(earlier, copy);
  const bool translation = dynamic_cast<const TTranslationFile*>(&file) != nullptr;
  ReportDamagedFile({name, copy, std::move(earlier), owner, synced, translation});
  return copy;
}

}  // namespace orv
