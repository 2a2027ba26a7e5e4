// Reordering of node lists. All sorts are stable, so items that compare
// equal keep their order, and none of them marks anything modified.

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>

#include "foundation/Codecs.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// Each run of decimal digits padded with leading "0" to Width digits.
std::string PadDigitRuns(std::string_view text, size_t width) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      out += text[i++];
      continue;
    }
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A run already longer than width is kept whole, never cut. With width 10, "item9" becomes
    // "item0000000009" and "item10" becomes "item0000000010", so a plain text comparison puts 9
    // before 10.
    if (i - start < width) out.append(width - (i - start), '0');
    out.append(text.substr(start, i - start));
  }
  return out;
}

// Reduces a comparison result to -1, 0 or 1. string::compare may return any int, and SortByKeys
// negates results for descending keys, which is well defined for these three values.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Calls key_of once per item, sorts the key and node pairs and returns the new order; the list
// itself changes only when the caller hands the result to ReplaceOrder. An empty list is fine,
// because decltype does not evaluate items.front().
template <class Key>
std::vector<TXMLNode*> StableOrder(const std::vector<TXMLNode*>& items, Key key_of,
                                   bool descending) {
  using KeyType = decltype(key_of(items.front()));
  std::vector<std::pair<KeyType, TXMLNode*>> keyed;
  keyed.reserve(items.size());
  for (TXMLNode* node : items) keyed.emplace_back(key_of(node), node);
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    // Descending swaps the operands instead of negating the result: equal keys then answer false
    // both ways and stay in their old order.
    return descending ? b.first < a.first : a.first < b.first;
  });
  std::vector<TXMLNode*> order;
  order.reserve(keyed.size());
  for (auto& entry : keyed) order.push_back(entry.second);
  return order;
}

// One key of SortByKeys.
struct SortKeySpec {
  enum Kind { kName, kTagValue, kNone, kAttr, kChildOrAttr };
  Kind kind = kNone;
  bool descending = false;
  std::string name;
};

// Turns a comma text into specs, most significant key first. "-[TAG],@tm,size" gives the tag value
// descending, then the attribute "tm", then the child or attribute "size".
std::vector<SortKeySpec> ParseSortKeys(std::string_view keys) {
  std::vector<SortKeySpec> specs;
  for (std::string key : ReadCommaText(keys)) {
    SortKeySpec spec;
    if (!key.empty() && key[0] == '-') {
      spec.descending = true;
      key.erase(0, 1);
    }
    // An empty item, or a "-" with nothing after it, adds no key.
    if (key.empty()) continue;
    if (key == "[NAME]") {
      spec.kind = SortKeySpec::kName;
    } else if (key == "[TAG]") {
      spec.kind = SortKeySpec::kTagValue;
    } else if (key.front() == '[' && key.back() == ']') {
      // Other bracketed words become a key on which all items tie, so the next key decides.
      spec.kind = SortKeySpec::kNone;
    } else if (key[0] == '@') {
      spec.kind = SortKeySpec::kAttr;
      spec.name = key.substr(1);
    } else {
      spec.kind = SortKeySpec::kChildOrAttr;
      spec.name = key;
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

// The value of one key for one item, read once before sorting.
struct SortKeyValue {
  std::string text;
  // Set for attribute and child keys only. A kTagValue key fills number and leaves this false, as
  // CompareKeyValues goes by the kind there.
  bool is_integer = false;
  int64_t number = 0;
};

SortKeyValue ReadKeyValue(const TXMLNode& node, const SortKeySpec& spec) {
  SortKeyValue value;
  switch (spec.kind) {
    case SortKeySpec::kName:
      // Returns before the integer test, so tag names compare as text even when they consist of
      // digits.
      value.text = node.Tag();
      return value;
    case SortKeySpec::kTagValue:
      value.number = node.TagValue();
      return value;
    case SortKeySpec::kNone:
      return value;
    case SortKeySpec::kAttr:
      value.text = node.GetAttr(spec.name);
      break;
    case SortKeySpec::kChildOrAttr:
      value.text = node.GetChildOrAttr(spec.name);
      break;
  }
  // Numbers compare as 64-bit values, so 14-digit stamps sort in time order.
  value.is_integer = IsIntegerText(value.text);
  if (value.is_integer) value.number = ParseInt64(value.text, 0);
  return value;
}

int CompareKeyValues(const SortKeySpec& spec, const SortKeyValue& a, const SortKeyValue& b) {
  switch (spec.kind) {
    case SortKeySpec::kNone:
      return 0;
    case SortKeySpec::kTagValue:
      return (a.number > b.number) - (a.number < b.number);
    case SortKeySpec::kName:
      return Sign(a.text.compare(b.text));
    default:
      break;
  }
  if (a.text == b.text) return 0;
  // Two integer texts go by value: "9" comes before "10", where a text comparison would put "10"
  // first.
  if (a.is_integer && b.is_integer) return (a.number > b.number) - (a.number < b.number);
  return Sign(a.text.compare(b.text));
}

}  // namespace

void TXMLNodeList::SortByTagValue() {
  ReplaceOrder(StableOrder(
      RawItems(), [](TXMLNode* n) { return n->TagValue(); }, false));
}

void TXMLNodeList::SortByTagValueDesc() {
  // The exact reverse: larger values first, equal values by descending position.
  SortByTagValue();
  // Reversing also turns ties around. Values 2, 1, 2 at positions 0, 1, 2 end as positions 2, 0,
  // 1, while StableOrder with descending set would give 0, 2, 1.
  ReverseChildren();
}

// Orders by each node's SortKey under US English collation. The collation keys are built once per
// node, so the sort compares prepared keys instead of collating the strings again each time.
void TXMLNodeList::SortByKey(bool natural, bool descending) {
  if (Count() < 2) return;
  QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
  collator.setCaseSensitivity(Qt::CaseSensitive);
  std::vector<std::pair<QCollatorSortKey, TXMLNode*>> keyed;
  keyed.reserve(RawItems().size());
  for (TXMLNode* node : RawItems()) {
    const std::string key = natural ? PadDigitRuns(node->SortKey(), 10) : node->SortKey();
    keyed.emplace_back(collator.sortKey(QString::fromStdString(key)), node);
  }
  if (!descending) {
    // One pass over the neighbours spares an ascending list that is already in order the sort and
    // the ReplaceOrder call. Ties count as in order, since a stable sort would not move them.
    bool in_order = true;
    for (size_t i = 1; i < keyed.size() && in_order; ++i) {
      in_order = keyed[i - 1].first.compare(keyed[i].first) <= 0;
    }
    if (in_order) return;
  }
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    const int result = a.first.compare(b.first);
    return descending ? result > 0 : result < 0;
  });
  std::vector<TXMLNode*> order;
  order.reserve(keyed.size());
  for (auto& entry : keyed) order.push_back(entry.second);
  ReplaceOrder(std::move(order));
}

// Sorts by several keys at once. If the text yields no usable key, the comparison finds no
// difference and the order stays as it was.
void TXMLNodeList::SortByKeys(std::string_view keys) {
  if (Count() < 2) return;
  const std::vector<SortKeySpec> specs = ParseSortKeys(keys);
  struct Row {
    std::vector<SortKeyValue> values;
    TXMLNode* node;
  };
  std::vector<Row> rows;
  rows.reserve(RawItems().size());
  for (TXMLNode* node : RawItems()) {
    Row row{{}, node};
    // Values are added in the order of specs, so values[k] belongs to specs[k]; the comparison
    // below relies on this.
    for (const SortKeySpec& spec : specs) row.values.push_back(ReadKeyValue(*node, spec));
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [&specs](const Row& a, const Row& b) {
    for (size_t k = 0; k < specs.size(); ++k) {
      int result = CompareKeyValues(specs[k], a.values[k], b.values[k]);
      // The sign flips for this key alone, so ascending and descending keys can be mixed. The
      // first key that differs decides, and later ones are not looked at.
      if (specs[k].descending) result = -result;
      if (result != 0) return result < 0;
    }
    return false;
  });
  std::vector<TXMLNode*> order;
  order.reserve(rows.size());
  for (Row& row : rows) order.push_back(row.node);
  ReplaceOrder(std::move(order));
}

// The predicate must be a strict weak ordering, as std::stable_sort requires, so it answers false
// for equal nodes. It runs on a separate vector, and the list keeps its old order until
// ReplaceOrder.
void TXMLNodeList::SortBy(const std::function<bool(const TXMLNode*, const TXMLNode*)>& less) {
  if (Count() < 2) return;
  std::vector<TXMLNode*> order = RawItems();
  std::stable_sort(order.begin(), order.end(), less);
  ReplaceOrder(std::move(order));
}

void TXMLNodeList::ReverseChildren() {
  std::vector<TXMLNode*> order(RawItems().rbegin(), RawItems().rend());
  ReplaceOrder(std::move(order));
}

void TXMLNode::SortChildren(bool natural, bool recursive, bool reverse) {
  if (natural) {
    // Compares padded tags byte by byte, without the collator SortByKey uses, so "a2" comes before
    // "a10". The leading blank is common to all keys and does not affect the order.
    ReplaceOrder(StableOrder(
        RawItems(), [](TXMLNode* n) { return PadDigitRuns(" " + n->Tag(), 12); }, false));
  } else {
    ReplaceOrder(StableOrder(
        RawItems(), [](TXMLNode* n) { return n->Tag(); }, false));
  }
  if (recursive) {
    // Passes false for reverse: only the level the caller asked for is turned around, and deeper
    // levels stay ascending.
    for (TXMLNode* child : RawItems()) child->SortChildren(natural, true, false);
  }
  if (reverse) ReverseChildren();
}

// Compares the "tm" texts byte by byte, which matches time order only for stamps of the same
// layout and length. A null other counts as an empty stamp, so a node with a stamp gives 1 against
// it and one without gives 0.
int32_t TXMLNode::CompareTimeStamps(const TXMLNode* other) const {
  const std::string mine = GetAttr("tm");
  const std::string theirs = other ? other->GetAttr("tm") : std::string();
  return Sign(mine.compare(theirs));
}

}  // namespace orv
