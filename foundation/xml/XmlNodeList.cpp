/*
 * Keeps nodes in order and finds the first one with a given tag. A short list is scanned; a long
 * one gets a hash index on its first lookup, which appends extend and the other edits here drop,
 * to be rebuilt by a later lookup. Rarely used values live in a side block that the setters create
 * on demand, and the getters answer with defaults while it is absent.
 */
#include "foundation/xml/XmlNodeList.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// Below this many items a lookup scans the list; from here on it builds an
// index of the first item per tag.
constexpr int kTagIndexMinCount = 16;
// The room a list makes on its first item.
constexpr size_t kFirstCapacity = 4;

}  // namespace

struct TXMLNodeList::TagIndex {
  // A transparent hash together with equal_to<> lets find take a string_view without building a
  // std::string for each lookup.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, TXMLNode*, Hash, std::equal_to<>> first_by_tag;

  // try_emplace leaves an existing entry alone, so noting nodes in list order keeps the first: for
  // tags a, b, a the second a changes nothing.
  void Note(TXMLNode* node) { first_by_tag.try_emplace(node->Tag(), node); }
};

TXMLNodeList::TXMLNodeList() = default;
TXMLNodeList::~TXMLNodeList() = default;

TXMLNode* TXMLNodeList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int TXMLNodeList::IndexOf(const TXMLNode* node) const {
  auto found = std::find(items_.begin(), items_.end(), node);
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void TXMLNodeList::Add(TXMLNode* node) {
  // Room for a few at once: most lists that get one item get several.
  if (items_.capacity() == 0) items_.reserve(kFirstCapacity);
  items_.push_back(node);
  // An appended node can never come before a noted one, so the index is extended instead of
  // dropped.
  if (tag_index_) tag_index_->Note(node);
}

void TXMLNodeList::Insert(int index, TXMLNode* node) {
  if (index < 0 || index >= Count()) {
    Add(node);
    return;
  }
  items_.insert(items_.begin() + index, node);
  // The new node may now be the first of its tag, and the index cannot tell positions apart.
  DropTagIndex();
}

void TXMLNodeList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  DropTagIndex();
}

bool TXMLNodeList::Remove(const TXMLNode* node) {
  int index = IndexOf(node);
  if (index < 0) return false;
  Delete(index);
  return true;
}

void TXMLNodeList::Exchange(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count()) return;
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  DropTagIndex();
}

void TXMLNodeList::ClearList() {
  items_.clear();
  DropTagIndex();
}

TXMLNodeList::TExtras& TXMLNodeList::EnsureExtras() {
  if (!extras_) extras_ = std::make_unique<TExtras>();
  return *extras_;
}

void TXMLNodeList::SetTagValue(int64_t value) {
  // Writing the default to a list without extras allocates nothing; once extras exist, the default
  // is stored too, so a value can be reset.
  if (extras_ || value != 0) EnsureExtras().tag_value = value;
}

const std::string& TXMLNodeList::SortKey() const {
  // Static, because the method returns a reference that must outlive the call.
  static const std::string kNone;
  return extras_ ? extras_->sort_key : kNone;
}

void TXMLNodeList::SetSortKey(std::string key) {
  if (extras_ || !key.empty()) EnsureExtras().sort_key = std::move(key);
}

void TXMLNodeList::SetObject(TLinkedObject object) {
  if (extras_ || !std::holds_alternative<std::monostate>(object)) EnsureExtras().linked = object;
}

TXMLNode* TXMLNodeList::GetObjectNode() const {
  auto* node = extras_ ? std::get_if<TXMLNode*>(&extras_->linked) : nullptr;
  return node ? *node : nullptr;
}

TMemoryStream* TXMLNodeList::GetObjectStream() const {
  auto* stream = extras_ ? std::get_if<TMemoryStream*>(&extras_->linked) : nullptr;
  return stream ? *stream : nullptr;
}

TXMLNode* TXMLNodeList::FindFirstByTag(std::string_view tag) const {
  // With 16 items the first lookup builds the index; deleting one drops it, and at 15 the next
  // lookup scans again.
  if (!tag_index_ && Count() >= kTagIndexMinCount) {
    auto index = std::make_unique<TagIndex>();
    index->first_by_tag.reserve(items_.size());
    for (TXMLNode* node : items_) index->Note(node);
    tag_index_ = std::move(index);
  }
  if (tag_index_) {
    auto found = tag_index_->first_by_tag.find(tag);
    return found == tag_index_->first_by_tag.end() ? nullptr : found->second;
  }
  for (TXMLNode* node : items_) {
    if (node->Tag() == tag) return node;
  }
  return nullptr;
}

void TXMLNodeList::DropTagIndex() {
  tag_index_.reset();
}

void TXMLNodeList::ReplaceOrder(std::vector<TXMLNode*> items) {
  items_ = std::move(items);
  DropTagIndex();
}

}  // namespace orv
