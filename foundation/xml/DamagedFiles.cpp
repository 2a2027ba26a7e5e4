#include "foundation/xml/DamagedFiles.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/NoteHook.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/DayLines.h"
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

std::string DamagedCopyName(const std::string& file_name, int number) {
  return file_name + ".~bad" + (number > 1 ? std::to_string(number) : std::string());
}

namespace {

struct TKeptCopy {
  int number;
  std::string name;
};

// The number Name carries as a damaged copy of the file named File: 1 for
// "<file>.~bad", N for "<file>.~badN"; 0 for any other name.
int DamagedCopyNumber(std::string_view name, std::string_view file) {
  const std::string_view mark = ".~bad";
  if (!name.starts_with(file) || name.substr(file.size(), mark.size()) != mark) return 0;
  const std::string_view digits = name.substr(file.size() + mark.size());
  if (digits.empty()) return 1;
  if (digits.size() > 6 || digits.front() == '0' || digits == "1" ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(std::string(digits));
}

// The damaged copies of File_name there are, newest (highest number) first.
std::vector<TKeptCopy> KeptCopies(const std::string& file_name) {
  std::vector<TKeptCopy> copies;
  const std::filesystem::path path(file_name);
  const std::string file = path.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    const int number = DamagedCopyNumber(entry.path().filename().string(), file);
    const std::string copy = DamagedCopyName(file_name, number);
    if (number > 0 && FileExistsW(copy)) copies.push_back({number, copy});
  }
  std::sort(copies.begin(), copies.end(),
            [](const TKeptCopy& a, const TKeptCopy& b) { return a.number > b.number; });
  return copies;
}

}  // namespace

std::vector<std::string> DamagedCopies(const std::string& file_name) {
  std::vector<std::string> copies;
  for (TKeptCopy& copy : KeptCopies(file_name)) copies.push_back(std::move(copy.name));
  return copies;
}

namespace {

// Makes room for a new copy that holds something: the oldest copies that
// hold something go, so that kDamagedCopiesKept of them stay with the new
// one. An empty copy takes no room, and an empty original no copy's place.
// A kept copy is no document: no page reads or saves it, so its removal is
// none of the registry's deletions. False when a copy could not be removed.
bool MakeRoomForCopy(const std::vector<TKeptCopy>& copies) {
  int holding = 0;
  for (const TKeptCopy& copy : copies) {
    if (LoadFileText(copy.name).empty()) continue;
    std::error_code error;
    if (++holding >= kDamagedCopiesKept && !std::filesystem::remove(copy.name, error) && error)
      return false;
  }
  return true;
}

// The copy that keeps File_name's original: a kept copy that holds it
// already, else a new one under the name after the newest copy's, so that
// each copy keeps the name it was made (and told) by. The new copy is
// written whole before the oldest copies make room for it: a copy that
// cannot be made (a full disk) takes none of them along, and never stands
// torn. Empty when it could not be made.
std::string KeepAsNewCopy(const std::string& file_name) {
  const std::string original = LoadFileText(file_name);
  const std::vector<TKeptCopy> copies = KeptCopies(file_name);
  for (const TKeptCopy& copy : copies) {
    if (LoadFileText(copy.name) == original) return copy.name;
  }
  const std::string copy =
      DamagedCopyName(file_name, copies.empty() ? 1 : copies.front().number + 1);
  if (!SaveCopyText(original, copy, file_name)) {
    LogError("Could not write " + copy + ": " + LastSaveError().message());
    return {};
  }
  if (!original.empty() && !MakeRoomForCopy(copies))
    LogWarning("An older damaged copy of " + file_name + " could not be removed");
  return copy;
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

// The whole lines of a text cut inside a line: a history or activity day
// keeps no line that the cut went through; nor does a text of several
// lines, whose last line the cut most likely shortened.
std::string WholeLines(const std::string& text) {
  const size_t last_break = text.rfind('\n');
  std::string whole = last_break == std::string::npos ? std::string() : text.substr(0, last_break);
  if (whole.ends_with('\r')) whole.pop_back();
  return whole;
}

// Reads Text into Tree as far as it reads, under Tree's tag, keeping of a
// text the damage cut what the repair keeps. Answers whether Text read whole;
// Cut is the element the damage cut, nil when none; Only_cut, when given,
// is set when the damage only cut the text short (it dropped nothing before
// the cut).
bool ReadSalvaged(TXMLNode& tree, std::string_view text, const TXMLNode** cut,
                  std::optional<std::string>* only_cut = nullptr) {
  const std::string tag = tree.Tag();
  const bool parsed = tree.SetSource(text);
  const int dropped = GetParseDropCount();
  const bool whole = parsed && dropped == 0;
  const std::optional<TXMLParseCut> cut_at = GetParseCut();
  tree.SetTag(tag);
  if (only_cut != nullptr) {
    only_cut->reset();
    if (!parsed && dropped == 0) *only_cut = cut_at ? cut_at->path : std::string();
  }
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

// The child of Other that stands for each child of Parent: one written the
// same; else, for a section or value that is the only one of its tag on
// both sides, or a named value (NamesItsChildren), the one of its tag; else,
// for a child without children, Cut when that is the child cut short. Nil
// for none: an item of a list is what it is written as, so that one item
// never stands for another; nor does a deletion marker, which holds nothing
// of its item, stand for an element that is still there, or one for it.
std::vector<TXMLNode*> PartnersIn(TXMLNode& parent, TXMLNode& other, const TXMLNode* cut) {
  const int count = parent.Count();
  std::vector<TXMLNode*> partners(static_cast<size_t>(count), nullptr);
  std::vector<char> taken(static_cast<size_t>(other.Count()), 0);
  std::unordered_map<std::string, std::deque<size_t>> written;
  std::unordered_map<std::string, std::vector<size_t>> by_tag;
  std::unordered_map<std::string, int> tags_here;
  for (int k = 0; k < other.Count(); ++k) {
    TXMLNode* child = other.GetChild(k);
    written[child->GetSource()].push_back(static_cast<size_t>(k));
    by_tag[child->Tag()].push_back(static_cast<size_t>(k));
  }
  for (int i = 0; i < count; ++i) {
    TXMLNode* child = parent.GetChild(i);
    ++tags_here[child->Tag()];
    auto same = written.find(child->GetSource());
    if (same == written.end() || same->second.empty()) continue;
    taken[same->second.front()] = 1;
    partners[static_cast<size_t>(i)] = other.GetChild(static_cast<int>(same->second.front()));
    same->second.pop_front();
  }
  const bool named = NamesItsChildren(parent);
  for (int i = 0; i < count; ++i) {
    TXMLNode* child = parent.GetChild(i);
    if (partners[static_cast<size_t>(i)] != nullptr) continue;
    const auto of_tag = by_tag.find(child->Tag());
    if (of_tag == by_tag.end()) continue;
    for (size_t k : of_tag->second) {
      TXMLNode* candidate = other.GetChild(static_cast<int>(k));
      const bool alone = tags_here[child->Tag()] == 1 && of_tag->second.size() == 1;
      const bool section = child->Count() > 0 || candidate->Count() > 0;
      const bool cut_short = candidate == cut && child->Count() == 0 &&
                             child->GetText().starts_with(candidate->GetText());
      if (taken[k] || !((alone && (section || named)) || cut_short) ||
          child->IsTrash() != candidate->IsTrash())
        continue;
      taken[k] = 1;
      partners[static_cast<size_t>(i)] = candidate;
      break;
    }
  }
  return partners;
}

// True when Child is an item of a list of items with children (a section
// below the root, not of named values, whose children here and in Before
// are all of one tag) that shares no part with any item Before holds: the
// merge knows such items by what they share, so none of them was Child. An
// item Before holds with nothing in it (cut short) may have been any.
bool SharesNothingWithTheItemsHeld(const TXMLNode& child, const TXMLNode& before) {
  const TXMLNode* list = child.Parent();
  if (list == nullptr || list->Parent() == nullptr || NamesItsChildren(*list)) return false;
  const auto of_its_tag = [&child](const TXMLNode* item) { return item->Tag() == child.Tag(); };
  if (!std::ranges::all_of(*list, of_its_tag) || !std::ranges::all_of(before, of_its_tag))
    return false;
  return std::ranges::none_of(before, [&child](const TXMLNode* held) {
    return held->Count() == 0 || ItemsShareAPart(child, *held);
  });
}

// The element of Before, what the file held before the damage, that each
// child of Parent was there: its partner (PartnersIn); else, for a child
// that is the only one of its tag in both, the one of that tag, unless it
// is an item with children that shares nothing with it. Nil where none is
// found.
std::vector<TXMLNode*> HeldBefore(TXMLNode& parent, TXMLNode& before) {
  std::vector<TXMLNode*> held = PartnersIn(parent, before, nullptr);
  std::unordered_map<std::string, int> tags_here;
  std::unordered_map<std::string, std::vector<TXMLNode*>> tags_before;
  for (TXMLNode* child : parent) ++tags_here[child->Tag()];
  for (TXMLNode* child : before) tags_before[child->Tag()].push_back(child);
  for (size_t j = 0; j < held.size(); ++j) {
    const TXMLNode& child = *parent.GetChild(static_cast<int>(j));
    const auto of_tag = tags_before.find(child.Tag());
    if (tags_here[child.Tag()] != 1 || of_tag == tags_before.end() || of_tag->second.size() != 1)
      continue;
    if (held[j] == nullptr) held[j] = of_tag->second.front();
    if (SharesNothingWithTheItemsHeld(child, before)) held[j] = nullptr;
  }
  return held;
}

// True when the file, holding Before, surely did not hold Child, for which
// HeldBefore found no element: an item of a list is what it is written as,
// an item with children what it shares, and an element of a tag Before
// lacks was not there. A section of a tag Before holds, paired with none
// of them, may have been any of them.
bool SurelyNotHeld(const TXMLNode& child, TXMLNode& before) {
  return child.Count() == 0 || before.FindNode(child.Tag(), false) == nullptr ||
         SharesNothingWithTheItemsHeld(child, before);
}

// Where an element of a damaged text stands against the damage, for a
// repair that takes only what the damage took: Anywhere when the damage may
// have taken any element (nothing is known of where it struck); Closed for
// an element read to its end before the cut, from which the cut took
// nothing; Open for one the cut went through (the root and the last element
// read at each level), from which it took what followed the last element
// read.
enum class CutReach { Anywhere, Closed, Open };

// The elements of Kept, read from a text cut short at Cut_path, that the cut
// went through: the root and, at each level of the path, the last child of
// its tag.
using OpenElements = std::vector<const TXMLNode*>;
OpenElements ElementsTheCutWentThrough(const TXMLNode& kept, std::string_view cut_path) {
  OpenElements open{&kept};
  const TXMLNode* node = &kept;
  while (!cut_path.empty()) {
    const size_t gt = cut_path.find(" > ");
    const std::string_view tag = cut_path.substr(0, gt);
    cut_path = gt == std::string_view::npos ? std::string_view() : cut_path.substr(gt + 3);
    const TXMLNode* found = nullptr;
    for (const TXMLNode* child : *node) {
      if (child->Tag() == tag) found = child;
    }
    if (found == nullptr) break;
    open.push_back(found);
    node = found;
  }
  return open;
}

CutReach ReachOf(const TXMLNode* kept, const OpenElements* open) {
  if (open == nullptr) return CutReach::Anywhere;
  return std::ranges::find(*open, kept) != open->end() ? CutReach::Open : CutReach::Closed;
}

// What a walk of KeepWhatSurvived takes to every level of Base: the element
// the damage cut (Cut; none once it went from Kept); for a repair, the
// elements of Kept the cut went through (Open), where it took what followed
// the last element read; for a merge, the elements of Kept the cut went
// through (Cut_open), of which an item of a list goes from Kept and from Base
// whole; and, when asked, the elements of Base the walk took children from
// (Lost: some may have gone since).
struct SalvageWalk {
  const TXMLNode* cut = nullptr;
  const OpenElements* open = nullptr;
  const OpenElements* cut_open = nullptr;
  std::set<const TXMLNode*>* lost = nullptr;
};

void KeepWhatSurvived(TXMLNode& base, TXMLNode* kept, TXMLNode* onto, TXMLNode* before,
                      SalvageWalk& walk);

// The index of the last child of a parent with a partner (PartnersIn); -1
// when none has one.
int LastPaired(const std::vector<TXMLNode*>& partners) {
  for (size_t j = partners.size(); j > 0; --j) {
    if (partners[j - 1] != nullptr) return static_cast<int>(j - 1);
  }
  return -1;
}

// The last element of Kept, which the cut went through, when Base, a whole
// text of it, holds that element whole after the last element read (the
// same tag and attributes, paired with none of Kept): it goes from Kept, so
// that Base's whole one comes back in its place and no part of it stays
// beside it. A line day stays: its lines merge. Answers the index in Base
// of the whole element, where the cut fell; -1 when none went.
int DropPartialElement(TXMLNode& base, TXMLNode& kept, const std::vector<TXMLNode*>& in_kept) {
  if (kept.Count() == 0) return -1;
  TXMLNode* partial = kept.GetChild(kept.Count() - 1);
  if (IsLineDay(*partial) || std::ranges::find(in_kept, partial) != in_kept.end()) return -1;
  for (size_t j = static_cast<size_t>(LastPaired(in_kept) + 1); j < in_kept.size(); ++j) {
    const TXMLNode* whole = base.GetChild(static_cast<int>(j));
    if (whole->Tag() == partial->Tag() && whole->GetAttrsText() == partial->GetAttrsText()) {
      partial->DeleteSelf();
      return static_cast<int>(j);
    }
  }
  return -1;
}

// Element, of Base, was taken by the damage with what the file held in it
// (Before): what it holds that the file did not hold stays, and keeps it,
// and Kept, the damaged text's counterpart of Base, gets an empty element of
// its tag, so that only what the file held in it counts as taken, not the
// element itself. False when nothing stays.
bool KeepWhatTheFileLacked(TXMLNode& element, TXMLNode* kept, TXMLNode& before, SalvageWalk& walk) {
  if (element.Count() == 0) return false;
  TXMLNode* shell = kept != nullptr ? kept->AddChild(element.Tag()) : nullptr;
  SalvageWalk inner{walk.cut, nullptr, nullptr, walk.lost};
  KeepWhatSurvived(element, shell, nullptr, &before, inner);
  if (element.Count() > 0) return true;
  if (shell != nullptr) shell->DeleteSelf();
  return false;
}

// True when Element, which has children, is an item of a list: a child of
// a section below the root, not one of named values, that holds more than
// one child of its tag or only children of its tag.
bool IsItemOfAList(const TXMLNode& element) {
  const TXMLNode* list = element.Parent();
  if (element.Count() == 0 || list == nullptr || list->Parent() == nullptr ||
      NamesItsChildren(*list))
    return false;
  const auto of_its_tag = [&element](const TXMLNode* child) {
    return child->Tag() == element.Tag();
  };
  return std::ranges::count_if(*list, of_its_tag) > 1 || std::ranges::all_of(*list, of_its_tag);
}

// The last element of Kept, when the cut went through it and through Kept
// (an element below the root), goes from Kept where it is an item of a list
// that Base holds (its partner there, else one of its tag and attributes
// after the last element read): the item the damage cut open is gone, so
// that Base loses it whole rather than keeping what the cut left of it, and
// no part of it stands beside the whole one a save still holds. Answers
// whether it went; the walk then has no cut element left.
bool DropItemCutOpen(TXMLNode& base, TXMLNode& kept, const std::vector<TXMLNode*>& in_kept,
                     SalvageWalk& walk) {
  const OpenElements* open = walk.cut_open;
  if (open == nullptr || kept.Parent() == nullptr || kept.Count() == 0 ||
      std::ranges::find(*open, &kept) == open->end())
    return false;
  TXMLNode* partial = kept.GetChild(kept.Count() - 1);
  if (std::ranges::find(*open, partial) == open->end()) return false;
  const auto paired = std::ranges::find(in_kept, partial);
  const TXMLNode* whole = nullptr;
  if (paired != in_kept.end()) {
    whole = base.GetChild(static_cast<int>(paired - in_kept.begin()));
  } else {
    for (size_t j = static_cast<size_t>(LastPaired(in_kept) + 1); j < in_kept.size(); ++j) {
      const TXMLNode* held = base.GetChild(static_cast<int>(j));
      if (held->Tag() == partial->Tag() && held->GetAttrsText() == partial->GetAttrsText()) {
        whole = held;
        break;
      }
    }
  }
  if (whole == nullptr || !IsItemOfAList(*whole)) return false;
  partial->DeleteSelf();
  walk.cut = nullptr;
  walk.cut_open = nullptr;
  return true;
}

// Takes out of Base each element that neither Kept, the damaged text as
// read, nor Onto, the text the save merges onto, holds (PartnersIn); the
// element the damage cut takes Kept's text, and an item of a list that it
// cut open goes whole (DropItemCutOpen, in a merge's walk). What Onto holds
// again (another save put it back) stays, so that the save merges with it as
// one element instead of adding it a second time. With Before, what the file
// held before the damage, known, an element of Base the file did not hold
// stays too: the damage cannot have taken it, and where Onto lacks it
// another save removed it. Each element of Base that loses a child is noted
// in the walk's Lost.
void KeepWhatSurvived(TXMLNode& base, TXMLNode* kept, TXMLNode* onto, TXMLNode* before,
                      SalvageWalk& walk) {
  const CutReach reach = ReachOf(kept, walk.open);
  if (kept != nullptr && kept == walk.cut && kept->Count() == 0 && base.Count() == 0)
    base.SetText(kept->GetText());
  std::vector<TXMLNode*> in_kept =
      kept != nullptr ? PartnersIn(base, *kept, walk.cut) : std::vector<TXMLNode*>();
  if (kept != nullptr && DropItemCutOpen(base, *kept, in_kept, walk))
    in_kept = PartnersIn(base, *kept, walk.cut);
  // What the cut took of an open element: what followed its last element
  // read; an element of Base before that, or in an element read to its
  // end, that the damaged text lacks was removed by whoever wrote it.
  int last_read = LastPaired(in_kept);
  if (reach == CutReach::Open && kept != nullptr) {
    const int partial_at = DropPartialElement(base, *kept, in_kept);
    if (partial_at >= 0) {
      in_kept = PartnersIn(base, *kept, walk.cut);
      last_read = std::max(LastPaired(in_kept), partial_at);
    }
  }
  const auto shown_removed = [&](size_t j) {
    return reach == CutReach::Closed ||
           (reach == CutReach::Open && static_cast<int>(j) < last_read);
  };
  const std::vector<TXMLNode*> in_onto =
      onto != nullptr ? PartnersIn(base, *onto, nullptr) : std::vector<TXMLNode*>();
  const std::vector<TXMLNode*> in_before =
      before != nullptr ? HeldBefore(base, *before) : std::vector<TXMLNode*>();
  const size_t count = static_cast<size_t>(base.Count());
  int i = 0;
  for (size_t j = 0; j < count; ++j) {
    TXMLNode* kept_partner = in_kept.empty() ? nullptr : in_kept[j];
    TXMLNode* onto_partner = in_onto.empty() ? nullptr : in_onto[j];
    TXMLNode* before_partner = in_before.empty() ? nullptr : in_before[j];
    TXMLNode& child = *base.GetChild(i);
    // The damage cannot have taken what the file did not hold.
    if (before != nullptr && before_partner == nullptr && SurelyNotHeld(child, *before)) {
      ++i;
      continue;
    }
    if (kept_partner == nullptr && onto_partner == nullptr) {
      if (shown_removed(j)) {
        ++i;
        continue;
      }
      if (before_partner == nullptr || !KeepWhatTheFileLacked(child, kept, *before_partner, walk)) {
        base.DeleteChild(i);
        if (walk.lost != nullptr) walk.lost->insert(&base);
        continue;
      }
    } else {
      KeepWhatSurvived(child, kept_partner, onto_partner, before_partner, walk);
    }
    ++i;
  }
}

}  // namespace

std::optional<TSalvagedMerge> SalvageForMerge(std::string_view damaged, const std::string& tag,
                                              std::string_view base, std::string_view onto,
                                              std::optional<std::string_view> before,
                                              const TLostPlaces& base_lost) {
  TXMLNode kept(tag);
  const TXMLNode* cut = nullptr;
  // The path of the cut when the damage only cut the text short; an empty
  // text was cut before its first byte: nothing of it reads.
  std::optional<std::string> cut_path = std::string();
  if (!damaged.empty() && ReadSalvaged(kept, damaged, &cut, &cut_path)) return std::nullopt;
  TXMLNode then(tag);
  ReadSalvaged(then, base, nullptr);
  std::set<const TXMLNode*> lost = base_lost.In(then);
  std::optional<TXMLNode> again;
  if (!onto.empty()) ReadSalvaged(again.emplace(tag), onto, nullptr);
  std::optional<TXMLNode> held;
  if (before.has_value()) ReadSalvaged(held.emplace(tag), *before, nullptr);
  std::optional<OpenElements> cut_open;
  if (cut_path.has_value()) cut_open = ElementsTheCutWentThrough(kept, *cut_path);
  SalvageWalk walk{cut, nullptr, cut_open.has_value() ? &*cut_open : nullptr, &lost};
  KeepWhatSurvived(then, &kept, again.has_value() ? &*again : nullptr,
                   held.has_value() ? &*held : nullptr, walk);
  return TSalvagedMerge{kept.GetSource(), then.GetSource(), TLostPlaces::Of(then, lost)};
}

std::optional<TSalvagedMerge> SalvageForRepair(std::string_view damaged, const std::string& tag,
                                               std::string_view whole) {
  TXMLNode kept(tag);
  const TXMLNode* cut = nullptr;
  // The path of the cut when the damage only cut the text short; an empty
  // text was cut before its first byte: nothing of it reads.
  std::optional<std::string> cut_path = std::string();
  if (!damaged.empty() && ReadSalvaged(kept, damaged, &cut, &cut_path)) return std::nullopt;
  TXMLNode then(tag);
  ReadSalvaged(then, whole, nullptr);
  std::optional<OpenElements> open;
  if (cut_path.has_value()) open = ElementsTheCutWentThrough(kept, *cut_path);
  SalvageWalk walk{cut, open.has_value() ? &*open : nullptr, nullptr, nullptr};
  KeepWhatSurvived(then, &kept, nullptr, nullptr, walk);
  return TSalvagedMerge{kept.GetSource(), then.GetSource(), {}};
}

std::string KeepMarkedRepaired(const std::string& merged, std::string_view damaged,
                               const std::string& tag, std::string_view indent,
                               std::initializer_list<std::string_view> read_from, bool synced) {
  TSyncFile marked(tag);
  if (!marked.SetSource(merged)) return merged;
  synced = synced || marked.FindNode("sync", false) != nullptr;
  std::vector<std::string> cuts;
  for (std::string_view text : read_from) {
    TSyncFile known(tag);
    known.SetSource(text);
    if (known.FindNode("sync", false) == nullptr) continue;
    synced = true;
    for (std::string& cut : known.RepairCuts()) cuts.push_back(std::move(cut));
  }
  if (!synced) return merged;
  for (const std::string& cut : cuts) marked.MarkRepaired(cut);
  // The element this damage cut, as OpenRepairing notes it.
  std::optional<std::string> cut_path;
  TXMLNode read(tag);
  if (!damaged.empty() && !read.SetSource(damaged)) {
    if (const std::optional<TXMLParseCut>& cut = GetParseCut()) cut_path = cut->path;
  }
  marked.MarkRepaired(cut_path);
  return marked.FormatXml(indent);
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
  if (text.find('\n') != std::string::npos || IsHistoryDay(*node) || IsLineDay(*node)) {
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

std::string KeepDamagedOriginal(const std::string& file_name, const std::string& why) {
  const std::string copy = KeepAsNewCopy(file_name);
  if (copy.empty()) {
    LogError(why + "; the original could not be kept aside");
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
  std::string copy = damaged ? KeepAsNewCopy(name) : std::string();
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
  // What this process wrote or read whole of the file goes back in.
  const bool restored = file.MergeLastWholeText();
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
  ReportDamagedFile({name, copy, std::move(earlier), owner, synced, translation, false, restored});
  return copy;
}

}  // namespace orv
