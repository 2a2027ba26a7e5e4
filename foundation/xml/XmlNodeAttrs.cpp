// The attribute list of a node: ordered "name=value" entries (or bare names).

#include <algorithm>

#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// Folds A to Z only; bytes of multi-byte UTF-8 characters pass unchanged, so names differing in
// the case of an accented letter stay different.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Equal lengths are a precondition of the loop, which indexes both views with the same i.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The name part of an entry; the whole entry when it has no "=".
std::string_view EntryName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

bool StartsWithNameAndEquals(std::string_view entry, std::string_view name) {
  // The size test comes first because it makes entry[name.size()] a valid index. For the name
  // "id", "id=5" matches, while "idx=5" and the bare "id" do not.
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

// Drops both kinds of quote wherever they stand and counts them in removed: a"b'c gives abc with
// removed 2.
std::string WithoutQuotes(std::string_view value, int& removed) {
  std::string clean;
  clean.reserve(value.size());
  removed = 0;
  for (char c : value) {
    if (c == '"' || c == '\'') {
      ++removed;
    } else {
      clean += c;
    }
  }
  return clean;
}

std::string JoinEntries(const TXMLAttrBlock& entries, char sep) {
  std::string text;
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    if (entry != entries.begin()) text += sep;
    text += *entry;
  }
  return text;
}

}  // namespace

TXMLAttrBlock& TXMLNode::EnsureAttributes() {
  if (!attributes_.Exists()) attributes_.Create();
  return attributes_;
}

// Bare names are passed over, so an entry without "=" is neither read by GetAttr nor replaced by
// SetAttr. With duplicates the first one wins.
int TXMLNode::FindAttrEntry(std::string_view name) const {
  int index = 0;
  for (std::string_view entry : attributes_) {
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos && EqualsIgnoringAsciiCase(entry.substr(0, eq), name)) {
      return index;
    }
    ++index;
  }
  return -1;
}

// The comparison covers the whole name part, so "id" removes "ID=5" and a bare "Id" but keeps
// "idx=5".
void TXMLNode::DeleteAttrEntries(std::string_view name) {
  attributes_.EraseIf(
      [name](std::string_view entry) { return EqualsIgnoringAsciiCase(EntryName(entry), name); });
}

std::string TXMLNode::GetAttr(std::string_view name) const {
  if (name.empty()) return {};
  int index = FindAttrEntry(name);
  if (index < 0) return {};
  const std::string_view entry = attributes_[static_cast<size_t>(index)];
  // Cuts at the first "=" only, so "a=b=c" yields "b=c"; blanks and quotes in the value are
  // returned as stored.
  return std::string(entry.substr(entry.find('=') + 1));
}

void TXMLNode::SetAttr(std::string_view name, std::string_view value) {
  const std::string trimmed_name = TrimText(name);
  if (trimmed_name.empty()) return;
  // Storing an empty value in a node without a list would add nothing, so the list is not created
  // for it.
  if (value.empty() && !attributes_.Exists()) return;
  TXMLAttrBlock& entries = EnsureAttributes();
  int removed = 0;
  std::string clean = WithoutQuotes(value, removed);
  if (removed > 0 && IsDeveloperMode()) {
    const std::string warning = "Critical characters found in XML attribute: " + std::string(value);
    // Logs the same warning once per removed quote, in developer mode only.
    for (int i = 0; i < removed; ++i) LogWarning(warning);
  }
  int index = FindAttrEntry(trimmed_name);
  std::string_view current;
  if (index >= 0) {
    std::string_view entry = entries[static_cast<size_t>(index)];
    current = entry.substr(entry.find('=') + 1);
  }
  // A missing entry leaves current empty, so an empty value adds no entry, and an unchanged value
  // marks nothing modified. An existing "id=5" set to empty does get past this and becomes "id=".
  if (current == clean) return;
  std::string new_entry = trimmed_name + "=" + clean;
  bool changed = true;
  if (index >= 0) {
    changed = entries[static_cast<size_t>(index)] != new_entry;
    // The entry keeps its position but takes the caller's spelling of the name: "Id=1" set through
    // "ID" to 2 becomes "ID=2".
    entries.Replace(static_cast<size_t>(index), new_entry);
  } else {
    entries.push_back(new_entry);
  }
  if (changed && name != "tm") MarkModified();
}

// Unlike GetAttr, this compares letter case exactly and also accepts a bare name.
bool TXMLNode::HasAttr(std::string_view name) const {
  if (name.empty()) return false;
  return std::any_of(attributes_.begin(), attributes_.end(), [name](std::string_view entry) {
    return entry == name || StartsWithNameAndEquals(entry, name);
  });
}

// Removes every "name=value" entry with exactly this spelling; bare names stay, and the node is
// not marked modified.
void TXMLNode::DeleteAttr(std::string_view name) {
  attributes_.EraseIf(
      [name](std::string_view entry) { return StartsWithNameAndEquals(entry, name); });
}

bool IsIntegerText(std::string_view text) {
  if (text.empty()) return false;
  size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // A lone sign must be refused here, since all_of answers true for an empty range.
  if (start == text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

int64_t TXMLNode::GetAttrInt64(std::string_view name) const {
  std::string value = GetAttr(name);
  return IsIntegerText(value) ? ParseInt64(value, 0) : 0;
}

int64_t TXMLNode::GetAttrInt64Def(std::string_view name, int64_t def) const {
  // The default applies only when HasAttr finds no entry; one that is bare or holds no number,
  // such as "n=abc", gives 0.
  return HasAttr(name) ? GetAttrInt64(name) : def;
}

void TXMLNode::SetAttrInt64(std::string_view name, int64_t value) {
  SetAttr(name, std::to_string(value));
}

int64_t TXMLNode::IncAttrInt64(std::string_view name, int64_t delta) {
  // Adding as unsigned makes overflow wrap instead of being undefined: the largest int64 plus 1
  // gives the smallest. A missing attribute counts as 0, so the result is then delta.
  const int64_t value = static_cast<int64_t>(static_cast<uint64_t>(GetAttrInt64(name)) +
                                             static_cast<uint64_t>(delta));
  SetAttrInt64(name, value);
  return value;
}

int TXMLNode::GetAttrCount() const {
  return static_cast<int>(attributes_.size());
}

std::string TXMLNode::GetAttrNameAt(int index) const {
  if (index < 0 || index >= GetAttrCount()) return {};
  return TrimText(EntryName(attributes_[static_cast<size_t>(index)]));
}

std::string TXMLNode::GetAttrValueAt(int index) const {
  if (index < 0 || index >= GetAttrCount()) return {};
  const std::string_view entry = attributes_[static_cast<size_t>(index)];
  size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return {};
  std::string value = TrimText(entry.substr(eq + 1));
  // The size test keeps a value that is a single quote character from being taken for a pair. One
  // matching outer pair is removed, so "5" in quotes gives 5, while mismatched quotes stay.
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string TXMLNode::GetAttrsText() const {
  return JoinEntries(attributes_, ' ');
}

std::string TXMLNode::GetAttrCommaText() const {
  std::vector<std::string> escaped;
  for (std::string_view entry : attributes_) {
    // Blank entries are left out, so the text may hold fewer items than GetAttrCount reports.
    if (!TrimText(entry).empty()) escaped.push_back(EscapeAttrEntry(entry));
  }
  // An entry holding a comma is written in double quotes, so it reads back whole.
  return WriteCommaText(escaped);
}

void TXMLNode::SetAttrCommaText(std::string_view text) {
  attributes_.Reset();
  if (text.empty()) return;
  TXMLAttrBlock& entries = EnsureAttributes();
  // Items are appended directly rather than through SetAttr, so quotes, duplicates and bare names
  // are kept and the node is not marked modified.
  for (const std::string& item : ReadCommaText(text)) entries.push_back(UnescapeAttrEntry(item));
}

void TXMLNode::AssignAttrs(const TXMLNode* source, bool replace) {
  if (source == nullptr || source == this) return;
  if (!source->attributes_.Exists()) {
    if (replace) attributes_.Reset();
    return;
  }
  if (replace) {
    // Replacing copies the entries as they stand, bare names included, without marking the node
    // modified.
    attributes_ = source->attributes_;
    return;
  }
  for (int i = 0; i < source->GetAttrCount(); ++i) {
    // Merging follows SetAttr's rules: same-named values are overwritten, others appended, and
    // changes mark the node. A bare name arrives with an empty value, so it turns an existing
    // "x=5" into "x=" and otherwise adds nothing.
    SetAttr(source->GetAttrNameAt(i), source->GetAttrValueAt(i));
  }
}

}  // namespace orv
