#include "foundation/xml/SyncFile.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Sha1.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/DamagePlaces.h"
#include "foundation/xml/DayLines.h"
#include "foundation/xml/SectionRoles.h"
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

constexpr int kNone = -1;
// A child that a pairing passes over: it has a partner already.
constexpr int kSettled = -2;

// The children of one version of a node, with the text each is written as.
struct Children {
  explicit Children(TXMLNode& parent) : nodes(parent.begin(), parent.end()) {
    sources.reserve(nodes.size());
    hashes.reserve(nodes.size());
    for (TXMLNode* child : nodes) {
      sources.push_back(IsTransient(child) ? std::string() : child->FormatXml({}));
      hashes.push_back(std::hash<std::string_view>()(sources.back()));
    }
  }
  size_t size() const { return nodes.size(); }
  // True when the child at Index is written as Other's child at Other_index.
  bool Same(size_t index, const Children& other, size_t other_index) const {
    return hashes[index] == other.hashes[other_index] &&
           sources[index] == other.sources[other_index];
  }

  std::vector<TXMLNode*> nodes;
  std::vector<std::string> sources;
  std::vector<size_t> hashes;
};

// The children of a base version by the text they are written as, for
// finding the unchanged children of another version in linear time.
class WrittenIndex {
 public:
  explicit WrittenIndex(const Children& base) : base_(base), next_(base.size(), kNone) {
    size_t table_size = 16;
    while (table_size < 2 * base.size()) table_size *= 2;
    first_.assign(table_size, kNone);
    last_.assign(table_size, kNone);
    for (size_t j = 0; j < base.size(); ++j) {
      if (IsTransient(base.nodes[j])) continue;
      const size_t slot = SlotOf(base, j);
      const int index = static_cast<int>(j);
      if (first_[slot] == kNone) {
        first_[slot] = index;
      } else {
        next_[static_cast<size_t>(last_[slot])] = index;
      }
      last_[slot] = index;
    }
  }

  // Pairs each child of Side that has no partner yet with the first free
  // child of the base written the same, in the order of both.
  void Pair(const Children& side, std::vector<int>& partner, std::vector<char>& taken) const {
    std::vector<int> free = first_;
    for (size_t i = 0; i < side.size(); ++i) {
      if (partner[i] != kNone || IsTransient(side.nodes[i])) continue;
      const size_t slot = SlotOf(side, i);
      int j = free[slot];
      while (j != kNone && taken[static_cast<size_t>(j)]) j = next_[static_cast<size_t>(j)];
      if (j == kNone) continue;
      partner[i] = j;
      taken[static_cast<size_t>(j)] = 1;
      free[slot] = next_[static_cast<size_t>(j)];
    }
  }

 private:
  // The slot of the chain of base children written as the child at Index
  // of Version, or the empty slot where that chain would start.
  size_t SlotOf(const Children& version, size_t index) const {
    const size_t mask = first_.size() - 1;
    for (size_t slot = version.hashes[index] & mask;; slot = (slot + 1) & mask) {
      const int head = first_[slot];
      if (head == kNone || version.Same(index, base_, static_cast<size_t>(head))) return slot;
    }
  }

  const Children& base_;
  std::vector<int> first_;  // per slot: the first base child of its chain
  std::vector<int> last_;   // per slot: the last one
  std::vector<int> next_;   // per base child: the next one written the same
};

// Pairs each child of Side that has no partner yet with the first free
// child of Base that has the same key (Key answers none for a child that
// takes no part), in the order of both; Partner and Taken are updated.
template <class Key>
void PairByKey(const Children& side, const Children& base, std::vector<int>& partner,
               std::vector<char>& taken, Key key) {
  using KeyType = typename decltype(key(side, 0))::value_type;
  // The free children of Base of each key, as a chain in order: the first
  // and last of the chain, and each one's next.
  struct Chain {
    int first = kNone;
    int last = kNone;
  };
  std::unordered_map<KeyType, Chain> chains;
  chains.reserve(base.size());
  std::vector<int> next(base.size(), kNone);
  for (size_t j = 0; j < base.size(); ++j) {
    if (taken[j]) continue;
    const auto k = key(base, j);
    if (!k) continue;
    Chain& chain = chains[*k];
    (chain.first == kNone ? chain.first : next[static_cast<size_t>(chain.last)]) =
        static_cast<int>(j);
    chain.last = static_cast<int>(j);
  }
  if (chains.empty()) return;
  for (size_t i = 0; i < side.size(); ++i) {
    if (partner[i] != kNone) continue;
    const auto k = key(side, i);
    if (!k) continue;
    const auto found = chains.find(*k);
    if (found == chains.end() || found->second.first == kNone) continue;
    const int j = found->second.first;
    found->second.first = next[static_cast<size_t>(j)];
    partner[i] = j;
    taken[static_cast<size_t>(j)] = 1;
  }
}

std::optional<std::string> UniqueNumberKey(const Children& children, size_t index) {
  const TXMLNode* child = children.nodes[index];
  if (IsTransient(child) || child->Uni == 0) return std::nullopt;
  return child->Tag() + '\n' + std::to_string(child->Uni);
}

std::optional<std::string_view> SourceKey(const Children& children, size_t index) {
  if (IsTransient(children.nodes[index])) return std::nullopt;
  return std::string_view(children.sources[index]);
}

std::optional<std::string_view> TagKey(const Children& children, size_t index) {
  const TXMLNode* child = children.nodes[index];
  if (IsTransient(child)) return std::nullopt;
  return std::string_view(child->Tag());
}

// Only children without a unique number pair by order.
std::optional<std::string_view> UnnumberedTagKey(const Children& children, size_t index) {
  if (children.nodes[index]->Uni != 0) return std::nullopt;
  return TagKey(children, index);
}

// The tags that any of the versions holds more than one child of: lists of
// items.
std::unordered_set<std::string_view> ListTags(std::initializer_list<const Children*> versions) {
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> lists;
  for (const Children* children : versions) {
    seen.clear();
    for (const TXMLNode* child : children->nodes) {
      if (!seen.insert(child->Tag()).second) lists.insert(child->Tag());
    }
  }
  return lists;
}

// The unchanged children of Side that keep the base's order: of the
// children written as the base child they stand for, the longest run whose
// base children come in the same order. Answers their indexes in Side, in
// order.
std::vector<size_t> Anchors(const Children& side, const Children& base,
                            const std::vector<int>& partner) {
  std::vector<size_t> unchanged;
  for (size_t i = 0; i < side.size(); ++i) {
    if (partner[i] >= 0 && side.Same(i, base, static_cast<size_t>(partner[i])))
      unchanged.push_back(i);
  }
  // Longest increasing run of base indexes (patience): Tails[n] ends the best
  // run of length n + 1 found so far, Previous links each to the one before.
  std::vector<size_t> tails;
  std::vector<int> previous(unchanged.size(), kNone);
  const auto base_of = [&](size_t n) { return partner[unchanged[n]]; };
  for (size_t n = 0; n < unchanged.size(); ++n) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), base_of(n),
                                     [&](size_t t, int j) { return base_of(t) < j; });
    if (at != tails.begin()) previous[n] = static_cast<int>(*std::prev(at));
    if (at == tails.end()) {
      tails.push_back(n);
    } else {
      *at = n;
    }
  }
  std::vector<size_t> anchors;
  for (int n = tails.empty() ? kNone : static_cast<int>(tails.back()); n != kNone;
       n = previous[static_cast<size_t>(n)])
    anchors.push_back(unchanged[static_cast<size_t>(n)]);
  std::reverse(anchors.begin(), anchors.end());
  return anchors;
}

// What an item is made of, as parts to compare with another item's: its
// children as written and its attributes but the time stamp (which tells
// when, not what). A part held more than once is a part for each time.
std::vector<std::string> PartsOf(const TXMLNode& item) {
  std::vector<std::string> parts;
  if (const TXMLAttrBlock* attributes = item.Attributes()) {
    for (std::string_view entry : *attributes) {
      const std::string_view name = entry.substr(0, entry.find('='));
      if (name.size() == 2 && (name[0] | 0x20) == 't' && (name[1] | 0x20) == 'm') continue;
      parts.push_back("@" + std::string(entry));
    }
  }
  for (const TXMLNode* child : item) {
    if (!IsTransient(child)) parts.push_back(child->FormatXml({}));
  }
  std::sort(parts.begin(), parts.end());
  std::string previous;
  size_t repeat = 0;
  for (std::string& part : parts) {
    repeat = part == previous ? repeat + 1 : 0;
    if (repeat == 0) {
      previous = part;
    } else {
      part += '\x1f' + std::to_string(repeat);
    }
  }
  return parts;
}

// A part more base items of one stretch share than this tells none of them
// apart; it is not counted (which keeps the pairing near-linear).
constexpr size_t kMostSharing = 64;

// Changed items of one tag between the same two anchors in Side (Changed)
// and in the base (Free), each in order.
struct Stretch {
  std::vector<size_t> changed;
  std::vector<size_t> free;
};

// Pairs the changed items of one stretch with free base items: the pair
// that shares most parts first, an earlier item first where they share as
// many. An item that shares nothing with any is left unpaired.
void PairByParts(const Stretch& stretch, const Children& side, const Children& base,
                 std::vector<int>& partner, std::vector<char>& taken) {
  std::unordered_map<std::string, std::vector<size_t>> holders;  // part -> positions in Free
  for (size_t b = 0; b < stretch.free.size(); ++b) {
    for (std::string& part : PartsOf(*base.nodes[stretch.free[b]]))
      holders[std::move(part)].push_back(b);
  }
  struct Match {
    size_t shared;
    size_t changed;  // position in Changed
    size_t free;     // position in Free
  };
  std::vector<Match> matches;
  std::vector<size_t> shared(stretch.free.size(), 0);
  std::vector<size_t> touched;
  for (size_t c = 0; c < stretch.changed.size(); ++c) {
    for (const std::string& part : PartsOf(*side.nodes[stretch.changed[c]])) {
      const auto found = holders.find(part);
      if (found == holders.end() || found->second.size() > kMostSharing) continue;
      for (size_t b : found->second) {
        if (shared[b]++ == 0) touched.push_back(b);
      }
    }
    for (size_t b : touched) {
      matches.push_back({shared[b], c, b});
      shared[b] = 0;
    }
    touched.clear();
  }
  std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
    if (x.shared != y.shared) return x.shared > y.shared;
    return x.changed != y.changed ? x.changed < y.changed : x.free < y.free;
  });
  for (const Match& match : matches) {
    const size_t i = stretch.changed[match.changed];
    const size_t j = stretch.free[match.free];
    if (partner[i] != kNone || taken[j]) continue;
    partner[i] = static_cast<int>(j);
    taken[j] = 1;
  }
}

// Pairs the changed items with children of the lists (Lists) in Side with
// the base, as a merge of two sequences does: the unchanged children that
// keep the base's order are anchors, and a changed item pairs only with a
// free base item of its tag between the same two anchors, the one it shares
// most parts with.
void PairChangedItems(const Children& side, const Children& base,
                      const std::unordered_set<std::string_view>& lists, std::vector<int>& partner,
                      std::vector<char>& taken) {
  const auto is_item = [&lists](const TXMLNode* child) {
    return child->Count() > 0 && child->Uni == 0 && !IsTransient(child) &&
           lists.contains(child->Tag());
  };
  const auto changed = [&](size_t i) { return partner[i] == kNone && is_item(side.nodes[i]); };
  size_t first = 0;
  while (first < side.size() && !changed(first)) ++first;
  if (first == side.size()) return;
  const std::vector<size_t> anchors = Anchors(side, base, partner);
  // Stretch n lies after the n-th anchor: of each tag, one stretch.
  std::map<std::pair<size_t, std::string_view>, Stretch> stretches;
  for (size_t i = first, n = 0; i < side.size(); ++i) {
    while (n < anchors.size() && anchors[n] < i) ++n;
    if (changed(i)) stretches[{n, side.nodes[i]->Tag()}].changed.push_back(i);
  }
  for (size_t j = 0, n = 0; j < base.size(); ++j) {
    while (n < anchors.size() && static_cast<size_t>(partner[anchors[n]]) < j) ++n;
    if (taken[j] || !is_item(base.nodes[j])) continue;
    const auto found = stretches.find({n, base.nodes[j]->Tag()});
    if (found != stretches.end()) found->second.free.push_back(j);
  }
  for (const auto& [where, stretch] : stretches) {
    if (!stretch.free.empty()) PairByParts(stretch, side, base, partner, taken);
  }
}

// Pairs each deletion marker of Side without a partner with the child of
// Other it deletes, and each child of Side without a partner with the marker
// of Other that deletes it. A marker keeps nothing of its item but the tag
// and the place, so these alone tell which item it deletes: of the children
// without a partner of its tag, for an item of a list (Lists) between the
// same two unchanged children that keep Other's order, the one at the same
// place among them (or the only one left, where a single marker is left);
// for any other child the one of its tag. Numbered children pair by their
// number alone. Partner and Taken are updated.
void PairMarkers(const Children& side, const Children& other,
                 const std::unordered_set<std::string_view>& lists, std::vector<int>& partner,
                 std::vector<char>& taken) {
  const auto free_in_side = [&](size_t i) {
    return partner[i] == kNone && !IsTransient(side.nodes[i]) && side.nodes[i]->Uni == 0;
  };
  const auto free_in_other = [&](size_t j) {
    return !taken[j] && !IsTransient(other.nodes[j]) && other.nodes[j]->Uni == 0;
  };
  bool any_marker = false;
  for (size_t i = 0; i < side.size() && !any_marker; ++i)
    any_marker = free_in_side(i) && side.nodes[i]->IsTrash();
  for (size_t j = 0; j < other.size() && !any_marker; ++j)
    any_marker = free_in_other(j) && other.nodes[j]->IsTrash();
  if (!any_marker) return;
  const std::vector<size_t> anchors = Anchors(side, other, partner);
  struct Place {
    std::vector<size_t> mine;    // in Side
    std::vector<size_t> theirs;  // in Other
  };
  // The free children of one tag after the n-th anchor (any place for a
  // child that is no item of a list).
  std::map<std::pair<size_t, std::string_view>, Place> places;
  const auto place_of = [&](const TXMLNode* child, size_t n) {
    return std::make_pair(lists.contains(child->Tag()) ? n : 0, std::string_view(child->Tag()));
  };
  for (size_t i = 0, n = 0; i < side.size(); ++i) {
    while (n < anchors.size() && anchors[n] < i) ++n;
    if (free_in_side(i)) places[place_of(side.nodes[i], n)].mine.push_back(i);
  }
  for (size_t j = 0, n = 0; j < other.size(); ++j) {
    while (n < anchors.size() && static_cast<size_t>(partner[anchors[n]]) < j) ++n;
    if (!free_in_other(j)) continue;
    const auto found = places.find(place_of(other.nodes[j], n));
    if (found != places.end()) found->second.theirs.push_back(j);
  }
  const auto pair = [&](size_t i, size_t j) {
    partner[i] = static_cast<int>(j);
    taken[j] = 1;
  };
  // The one free marker among the children At of Version, or kNone.
  const auto only_marker = [](const Children& version, const std::vector<size_t>& at,
                              const auto& free) {
    const auto is_marker = [&](size_t n) { return free(n) && version.nodes[n]->IsTrash(); };
    if (std::ranges::count_if(at, is_marker) != 1) return kNone;
    return static_cast<int>(*std::ranges::find_if(at, is_marker));
  };
  for (const auto& [where, place] : places) {
    const std::vector<size_t>& mine = place.mine;
    const std::vector<size_t>& theirs = place.theirs;
    // New items go to the end of a list: the n-th of each side is one item.
    for (size_t n = 0; n < std::min(mine.size(), theirs.size()); ++n) {
      if (side.nodes[mine[n]]->IsTrash() || other.nodes[theirs[n]]->IsTrash())
        pair(mine[n], theirs[n]);
    }
    // Else a single marker left on one side deletes the single child left
    // on the other.
    const int marker_here = only_marker(side, mine, free_in_side);
    const int marker_there = only_marker(other, theirs, free_in_other);
    if (marker_here != kNone && std::ranges::count_if(theirs, free_in_other) == 1) {
      pair(static_cast<size_t>(marker_here), *std::ranges::find_if(theirs, free_in_other));
    } else if (marker_there != kNone && std::ranges::count_if(mine, free_in_side) == 1) {
      pair(*std::ranges::find_if(mine, free_in_side), static_cast<size_t>(marker_there));
    }
  }
}

// The child of Base each child of Side stands for (kNone for a child added
// since Base): the one with the same unique number, else one written the
// same (unchanged), else for an item of a list with children the one it
// shares most with between the same unchanged children, else for a deletion
// marker the item it deletes (and the other way round), else the next of the
// same tag in order (changed). An item of a list that is nothing but its
// text is what it is written as: one written otherwise was added, and the
// one it stands beside removed, so that an item added on one side never
// takes the place of one removed on the other; so is an item with children
// that shares nothing with any. Transient children have none. Near-linear in
// the number of children.
// Lists: the tags of the items of lists.
std::vector<int> PairWithBase(const Children& side, const Children& base,
                              const WrittenIndex& written,
                              const std::unordered_set<std::string_view>& lists) {
  std::vector<int> partner(side.size(), kNone);
  std::vector<char> taken(base.size(), 0);
  PairByKey(side, base, partner, taken, UniqueNumberKey);
  written.Pair(side, partner, taken);
  PairChangedItems(side, base, lists, partner, taken);
  PairMarkers(side, base, lists, partner, taken);
  PairByKey(side, base, partner, taken,
            [&lists](const Children& children, size_t index) -> std::optional<std::string_view> {
              if (lists.count(children.nodes[index]->Tag()) != 0) return std::nullopt;
              return UnnumberedTagKey(children, index);
            });
  return partner;
}

// True when the document declares a role for Child of Parent: a section
// declared a list or one of named values is no item of a list.
bool IsDeclared(const TXMLNode& parent, const TXMLNode& child) {
  return DeclaredRoleOfChild(parent, child.Tag()) != TSectionRole::kByShape;
}

// The first item of a list: of a section below the root, not one of named
// values, whose children are leaves of one tag in every version (Versions),
// and no days of lines. Its items are what they are written as also when
// each version holds a single one. None for any other section.
const TXMLNode* FirstItemOfList(const TXMLNode& parent,
                                std::initializer_list<const Children*> versions) {
  if (parent.Parent() == nullptr || NamesItsChildren(parent)) return nullptr;
  const TXMLNode* first = nullptr;
  for (const Children* children : versions) {
    for (const TXMLNode* child : children->nodes) {
      if (IsTransient(child)) continue;
      if (child->Count() > 0 || IsLineDay(*child) ||
          (first != nullptr && child->Tag() != first->Tag()))
        return nullptr;
      if (first != nullptr) continue;
      // Every item has the first one's tag: its declaration is theirs.
      if (IsDeclared(parent, *child)) return nullptr;
      first = child;
    }
  }
  return first;
}

// True when Node holds items with children of one tag and nothing else (no
// days of lines): it is a list, not an item of one.
bool HoldsItemsWithChildren(const TXMLNode& node) {
  const TXMLNode* first = nullptr;
  bool with_children = false;
  for (const TXMLNode* child : node) {
    if (IsTransient(child)) continue;
    if (IsLineDay(*child) || (first != nullptr && child->Tag() != first->Tag())) return false;
    if (first == nullptr) first = child;
    with_children = with_children || child->Count() > 0;
  }
  return with_children;
}

// The first item with children of a list: of a section below the root, not
// one of named values, whose children are all of one tag in every version
// (Versions) and that holds an item with children. Its items are known by
// what they share also when each version holds a single one. None for any
// other section, and none where a child is itself a list of items with
// children: the section holds that list, as a section of its own does.
const TXMLNode* FirstItemWithChildren(const TXMLNode& parent,
                                      std::initializer_list<const Children*> versions) {
  if (parent.Parent() == nullptr || NamesItsChildren(parent)) return nullptr;
  const TXMLNode* first = nullptr;
  const TXMLNode* with_children = nullptr;
  // Every item has the first one's tag: the declaration is asked once.
  std::optional<bool> declared;
  for (const Children* children : versions) {
    for (const TXMLNode* child : children->nodes) {
      if (IsTransient(child)) continue;
      if (IsLineDay(*child) || (first != nullptr && child->Tag() != first->Tag())) return nullptr;
      if (first == nullptr) first = child;
      if (child->Count() == 0) continue;
      if (HoldsItemsWithChildren(*child)) return nullptr;
      if (!declared) declared = IsDeclared(parent, *child);
      if (*declared) return nullptr;
      if (with_children == nullptr) with_children = child;
    }
  }
  return with_children;
}

}  // namespace

bool ItemsShareAPart(const TXMLNode& item, const TXMLNode& other) {
  const std::vector<std::string> others = PartsOf(other);
  const std::unordered_set<std::string_view> held(others.begin(), others.end());
  const std::vector<std::string> parts = PartsOf(item);
  return std::ranges::any_of(parts,
                             [&held](const std::string& part) { return held.contains(part); });
}

bool NamesItsChildren(const TXMLNode& node) {
  switch (DeclaredRole(node)) {
    case TSectionRole::kNamed:
      return true;
    case TSectionRole::kList:
      return false;
    case TSectionRole::kByShape:
      break;
  }
  const TXMLNode* parent = node.Parent();
  if (parent == nullptr) return false;
  // The settings hold named values, at any depth.
  for (const TXMLNode* section = &node; section->Parent() != nullptr; section = section->Parent()) {
    if (section->Tag() == "options") return true;
  }
  if (parent->Parent() != nullptr) return false;
  return node.Tag() == "data" || node.Tag() == "values" || node.Tag() == "counters";
}

namespace {

// True when Node holds nothing: no child, no text, no attribute. Of a tag
// that is no list's, it is a section not filled yet, or emptied.
bool IsEmptyElement(const TXMLNode& node) {
  const TXMLAttrBlock* attributes = node.Attributes();
  return node.Count() == 0 && node.GetText().empty() &&
         (attributes == nullptr || attributes->empty());
}

// True when Child, which one side removed since the base and the other side
// changed (Child is the changed version), is a section whose removal reaches
// into it: it has children, is no item of a list (an item's change outlives
// its removal whole) and no section of a history's days (whose lines only
// grow).
bool RemovalReachesInto(const TXMLNode& child, const std::unordered_set<std::string_view>& lists) {
  return child.Count() > 0 && !lists.contains(child.Tag()) && !HoldsLineDays(child) &&
         !child.IsTrash();
}

// Pairs the children Mine added since the base with those Theirs added: a
// child added on both sides written the same is one child; in a section of
// named values (By_tag) one of the same tag is the same value, a section (a
// child with children, or an empty one, of a tag that is no list's, Lists)
// one section, a day of lines one day, and, where a damage took children
// from the base of these (Base_lost), a deletion marker the child it
// deletes (both sides held the child, but their base lost it). Where the
// base lost nothing, a marker one side added deletes an item the base never
// held, never one the other side added. Answers the partner in Theirs of
// each child of Mine (kNone for the others).
std::vector<int> PairAddedOnBoth(const Children& mine, const std::vector<int>& mine_then,
                                 const Children& theirs, const std::vector<int>& theirs_then,
                                 bool by_tag, bool base_lost,
                                 const std::unordered_set<std::string_view>& lists) {
  std::vector<int> partner(mine.size(), kNone);
  std::vector<char> taken(theirs.size(), 0);
  for (size_t i = 0; i < mine.size(); ++i) {
    if (mine_then[i] != kNone) partner[i] = kSettled;
  }
  for (size_t k = 0; k < theirs.size(); ++k) taken[k] = theirs_then[k] != kNone;
  PairByKey(mine, theirs, partner, taken, SourceKey);
  // A tag that repeats in a version is a list's, also among named values.
  const auto not_of_a_list = [&lists](const Children& children, size_t index) {
    return lists.contains(children.nodes[index]->Tag()) ? std::nullopt : TagKey(children, index);
  };
  if (by_tag) PairByKey(mine, theirs, partner, taken, not_of_a_list);
  PairByKey(mine, theirs, partner, taken,
            [&](const Children& children, size_t index) -> std::optional<std::string_view> {
              const TXMLNode& child = *children.nodes[index];
              if (IsLineDay(child)) return TagKey(children, index);
              if (child.Count() == 0 && !IsEmptyElement(child)) return std::nullopt;
              return not_of_a_list(children, index);
            });
  if (base_lost) PairMarkers(mine, theirs, lists, partner, taken);
  std::replace(partner.begin(), partner.end(), kSettled, kNone);
  return partner;
}

// Puts Parent's children in the order Before had them, without Removed (which
// are freed), each of Added right after the child it follows (first when
// that is nil), those after one child in the order given.
void PutInOrder(TXMLNode& parent, const std::vector<TXMLNode*>& before,
                const std::vector<TXMLNode*>& removed,
                const std::vector<std::pair<TXMLNode*, TXMLNode*>>& added) {
  std::unordered_map<const TXMLNode*, std::vector<TXMLNode*>> following;
  for (const auto& [anchor, child] : added) following[anchor].push_back(child);
  const std::unordered_set<const TXMLNode*> gone(removed.begin(), removed.end());
  std::unordered_map<const TXMLNode*, size_t> rank;
  rank.reserve(before.size() + added.size());
  const auto place_after = [&](const TXMLNode* anchor) {
    const auto found = following.find(anchor);
    if (found == following.end()) return;
    for (const TXMLNode* child : found->second) rank.emplace(child, rank.size());
  };
  place_after(nullptr);
  for (const TXMLNode* child : before) {
    if (gone.contains(child)) continue;
    rank.emplace(child, rank.size());
    place_after(child);
  }
  // The removed go last, where they are freed without moving the others.
  for (const TXMLNode* child : removed) rank.emplace(child, rank.size());
  parent.SortBy([&](const TXMLNode* a, const TXMLNode* b) { return rank.at(a) < rank.at(b); });
  for (size_t n = removed.size(); n > 0; --n) parent.DeleteChild(parent.Count() - 1);
}

// Puts Parent's children in the order of the other version (Theirs: the
// child of Parent that stands for each of its children, or nil), without
// Removed; a child only this side holds (Mine: this side's order) follows
// the child it follows here.
void PutInTheirOrder(TXMLNode& parent, const std::vector<TXMLNode*>& mine,
                     const std::vector<TXMLNode*>& theirs, const std::vector<TXMLNode*>& removed) {
  std::vector<TXMLNode*> order;
  order.reserve(theirs.size());
  std::copy_if(theirs.begin(), theirs.end(), std::back_inserter(order),
               [](const TXMLNode* child) { return child != nullptr; });
  const std::unordered_set<const TXMLNode*> placed(order.begin(), order.end());
  const std::unordered_set<const TXMLNode*> gone(removed.begin(), removed.end());
  std::vector<std::pair<TXMLNode*, TXMLNode*>> own;
  TXMLNode* anchor = nullptr;
  for (TXMLNode* child : mine) {
    if (placed.contains(child)) {
      anchor = child;
    } else if (!gone.contains(child)) {
      own.emplace_back(anchor, child);
    }
  }
  PutInOrder(parent, order, removed, own);
}

// True when the children of a version that stand for children of the base
// (Then: the base child of each, or kNone) are in another order than there.
bool Reordered(const std::vector<int>& then) {
  int last = kNone;
  for (const int j : then) {
    if (j == kNone) continue;
    if (j < last) return true;
    last = j;
  }
  return false;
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
  if (IsLineDay(*local) && IsLineDay(*remote)) {
    const bool older = IsOlder(local, remote);
    MergeLineDay(*local, *remote);
    if (older && !remote->GetText().empty()) TakeStamp(local, remote);
    return;
  }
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
  const std::string then = base->GetSource();
  MergePairSince(local, base, remote, local->GetSource() == then, remote->GetSource() == then);
}

void TSyncFile::MergePairSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote,
                               bool local_unchanged, bool remote_unchanged) {
  if (IsTransient(local) || IsTransient(remote)) return;
  // Lines of a history only grow: a version that holds fewer of them (an
  // older one, or what a damaged file kept) is merged, never taken whole.
  const bool grows = HoldsLineDays(*local);
  if (!grows && local_unchanged) {
    CopyNode(local, remote);
    return;
  }
  if (grows ? local_unchanged && remote_unchanged : remote_unchanged) return;
  // Both sides changed the node: a leaf, a deletion or a node merged as a
  // whole goes by the rules of Merge; the children of any other node are
  // merged one by one against theirs in Base.
  std::string separator;
  if ((local->Count() == 0 && remote->Count() == 0) || local->IsTrash() || remote->IsTrash() ||
      GetMergeMode(local, remote, separator) == kNewerWinsWhole) {
    MergeNodes(local, remote);
    return;
  }
  if (local->MergeWith(remote)) return;
  if (grows && IsSectionOfDays(*local)) {
    // A section of days notes when it was last written and the running
    // practice period's start: both only move on, so the newer side's stand
    // (an older copy's never take their place).
    if (IsOlder(local, remote)) local->AssignAttrs(remote, true);
  } else if (local->GetAttrsText() == base->GetAttrsText()) {
    local->AssignAttrs(remote, true);
  } else if (IsOlder(local, remote)) {
    TakeStamp(local, remote);
  }
  MergeChildrenSince(local, base, remote);
}

void TSyncFile::MergeAddedOnBoth(TXMLNode* local, TXMLNode* remote, bool lost_to_damage) {
  TXMLNode none(local->Tag());
  // Where the damage took the child from the base, it took its children too.
  if (lost_to_damage) lost_to_damage_.insert(&none);
  MergePairSince(local, &none, remote, false, false);
  lost_to_damage_.erase(&none);
}

void TSyncFile::MergeRemovalInto(TXMLNode* changed, TXMLNode* base) {
  TXMLNode removed(changed->Tag());
  MergePairSince(changed, base, &removed, false, false);
}

void TSyncFile::MergeChildrenSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote) {
  const Children mine(*local);
  const Children then(*base);
  const Children theirs(*remote);
  const WrittenIndex written(then);
  std::unordered_set<std::string_view> lists = ListTags({&mine, &then, &theirs});
  if (DeclaredRole(*local) == TSectionRole::kList) {
    // Every child of a declared list is an item, however few.
    for (const Children* children : {&mine, &then, &theirs}) {
      for (const TXMLNode* child : children->nodes) {
        if (!IsTransient(child)) lists.insert(child->Tag());
      }
    }
  } else if (const TXMLNode* item = FirstItemWithChildren(*local, {&mine, &then, &theirs}))
    lists.insert(item->Tag());
  if (const TXMLNode* item = FirstItemOfList(*local, {&mine, &then, &theirs})) {
    // A leaf with a merge rule of its own (lines joined as one text) is one
    // value, not an item of a list.
    std::string separator;
    const int mode = GetMergeMode(item, item, separator);
    if (mode == kNewerWins || mode == kNewerWinsWhole) lists.insert(item->Tag());
  }
  const std::vector<int> mine_then = PairWithBase(mine, then, written, lists);
  const std::vector<int> theirs_then = PairWithBase(theirs, then, written, lists);
  const bool lost_to_damage = lost_to_damage_.contains(base);
  const std::vector<int> added_on_both = PairAddedOnBoth(
      mine, mine_then, theirs, theirs_then, NamesItsChildren(*local), lost_to_damage, lists);
  std::vector<int> then_theirs(then.size(), kNone);
  for (size_t k = 0; k < theirs.size(); ++k) {
    if (theirs_then[k] != kNone)
      then_theirs[static_cast<size_t>(theirs_then[k])] = static_cast<int>(k);
  }
  // The child of Local that stands for each child of Remote, once merged.
  std::vector<TXMLNode*> stands_for(theirs.size(), nullptr);
  std::vector<TXMLNode*> removed;
  for (size_t i = 0; i < mine.size(); ++i) {
    TXMLNode* child = mine.nodes[i];
    if (IsTransient(child)) continue;
    const int j = mine_then[i];
    const int k = j != kNone ? then_theirs[static_cast<size_t>(j)] : added_on_both[i];
    if (k != kNone) stands_for[static_cast<size_t>(k)] = child;
    const auto ku = static_cast<size_t>(k);
    const auto ju = static_cast<size_t>(j);
    if (j == kNone) {
      // Added here; merged with what the other side added as the same child.
      if (k != kNone && !mine.Same(i, theirs, ku))
        MergeAddedOnBoth(child, theirs.nodes[ku], lost_to_damage);
    } else if (k != kNone) {
      MergePairSince(child, then.nodes[ju], theirs.nodes[ku], mine.Same(i, then, ju),
                     theirs.Same(ku, then, ju));
    } else if (mine.Same(i, then, ju) && !HoldsLineDays(*child)) {
      // Removed there and unchanged here: it goes.
      removed.push_back(child);
    } else if (RemovalReachesInto(*child, lists)) {
      // Removed there and changed here.
      MergeRemovalInto(child, then.nodes[ju]);
    }
  }
  // What only the other side has was added there, or removed here; a removal
  // gives way to a change made there. It follows the child that precedes it
  // there.
  std::vector<std::pair<TXMLNode*, TXMLNode*>> added;
  TXMLNode* anchor = nullptr;
  for (size_t k = 0; k < theirs.size(); ++k) {
    TXMLNode* child = theirs.nodes[k];
    if (IsTransient(child)) continue;
    if (stands_for[k] != nullptr) {
      anchor = stands_for[k];
      continue;
    }
    const int j = theirs_then[k];
    if (j != kNone && theirs.Same(k, then, static_cast<size_t>(j)) && !HoldsLineDays(*child))
      continue;
    if (TXMLNode* copy = local->AddChild(child->Tag())) {
      CopyNode(copy, child);
      // Removed here and changed there: the same rule.
      if (j != kNone && RemovalReachesInto(*child, lists))
        MergeRemovalInto(copy, then.nodes[static_cast<size_t>(j)]);
      added.emplace_back(anchor, copy);
      stands_for[k] = copy;
    }
  }
  // The order is this side's, unless only the other side changed it.
  if (Reordered(theirs_then) && !Reordered(mine_then)) {
    PutInTheirOrder(*local, mine.nodes, stands_for, removed);
  } else if (!removed.empty() || !added.empty()) {
    PutInOrder(*local, mine.nodes, removed, added);
  }
}

template <class Step>
std::string TSyncFile::MergedText(Step step) {
  RegisterSyncNodeClasses();
  std::string result;
  const char* stage = "reading the document";
  try {
    result = step(stage);
  } catch (const std::exception& error) {
    LogError("Merge of " + FileName + ": " + stage + ": " + error.what());
    result.clear();
  } catch (...) {
    LogError("Merge of " + FileName + ": " + stage + ": unknown error");
    result.clear();
  }
  if (result.empty()) LogError("Merge of " + FileName + ": no merged text after " + stage);
  return result;
}

template <class Step>
bool TSyncFile::MergeCopy(TXMLNode* other, Step step) {
  DeleteChildByTag("~original");
  DeleteChildByTag("~merged");
  const std::string result = MergedText([&](const char*& stage) {
    TXMLNode copy(Tag());
    if (!copy.SetSource(GetSource())) throw std::runtime_error(GetParseError());
    stage = "merging";
    if (other == nullptr) throw std::runtime_error("no remote version");
    HideSyncRecord(copy, true);
    step(copy, stage);
    stage = "writing the merged text";
    return copy.GetSource();
  });
  FindNode("~merged", true)->SetSortKey(result);
  return !result.empty();
}

bool TSyncFile::Merge(TXMLNode* other) {
  const std::vector<std::string> cuts = IsRepaired() ? RepairCuts() : std::vector<std::string>();
  const bool merged = MergeCopy(other, [&](TXMLNode& copy, const char*& stage) {
    for (const std::string& path : cuts) {
      if (const TXMLNode* cut = FindCutNode(copy, path)) cut_nodes_.insert(cut);
    }
    MergeNodes(&copy, other);
    cut_nodes_.clear();
    stage = "sorting";
    copy.SortChildren(true, false, false);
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

std::string TSyncFile::MergeSaved(TXMLNode& held, const std::string& base,
                                  const std::string& written, const TLostPlaces& base_lost) {
  std::string merged = MergedText([&](const char*& stage) {
    TXMLNode mine(held.Tag());
    if (!mine.SetSource(held.GetSource())) throw std::runtime_error(GetParseError());
    stage = "reading the base";
    TXMLNode then(held.Tag());
    if (!then.SetSource(base)) throw std::runtime_error(GetParseError());
    lost_to_damage_ = base_lost.In(then);
    stage = "reading the file";
    TXMLNode now(held.Tag());
    if (!now.SetSource(written)) throw std::runtime_error(GetParseError());
    HideSyncRecord(mine, true);
    HideSyncRecord(then, false);
    stage = "merging";
    MergeNodesSince(&mine, &then, &now);
    stage = "writing the merged text";
    return mine.GetSource();
  });
  lost_to_damage_.clear();
  return merged;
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
                               const std::string& base, const std::string& written,
                               const TLostPlaces& base_lost) {
  return MergeSavedDocumentAs<TSyncFile>(file_name, held, base, written, base_lost);
}

void RegisterSyncNodeClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterXmlNodeClass<TTranslationStrings>("translations"); });
}

}  // namespace orv
