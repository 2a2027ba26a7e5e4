/*
 * Recognises the day nodes of a document whose text is a list of lines, and merges two versions of
 * such a day without losing a line key. The predicates look at a node's tag and its place under
 * the root. MergeLineDay picks the union by the kind of day: history lines are compared whole,
 * activity lines by the text before "=". Both unions split the texts into views, gather what Mine
 * lacks and weave it in through MergeByKey, so the input texts must outlive the views.
 */
#include "foundation/xml/DayLines.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/Codecs.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

bool IsRoot(const TXMLNode* node) {
  return node != nullptr && node->Parent() == nullptr;
}

bool IsActivitySectionTag(std::string_view tag) {
  return tag == "activity" || tag.starts_with("activity_");
}

}  // namespace

bool IsSectionOfDays(const TXMLNode& node) {
  // A section counts only directly under the root; the same tag deeper down, or on the root
  // itself, does not.
  return IsRoot(node.Parent()) && (node.Tag() == "history" || IsActivitySectionTag(node.Tag()));
}

namespace {

bool IsActivityDay(const TXMLNode& node) {
  const TXMLNode* section = node.Parent();
  return section != nullptr && IsActivitySectionTag(section->Tag()) && node.Tag().size() >= 5 &&
         node.Tag().front() == 'D';
}

// The trimmed lines of Text that are not blank (split at LF; a CR is trimmed).
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  // The cast matters where char is signed: bytes above 127, as in UTF-8 letters, would be negative
  // and be trimmed as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    // Without a final LF this steps past the size, which ends the loop.
    from = end + 1;
  }
  return lines;
}

// The time key of an entry line, or the start time of an activity line.
std::string_view KeyOf(std::string_view line) {
  // A line without "=" is its own key, since substr takes the whole line when find gives npos.
  return line.substr(0, line.find('='));
}

int64_t SecondsOf(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? 0 : ParseInt64(line.substr(eq + 1), 0);
}

// Mine and Added, each in its own order, merged by key; on equal keys Mine's
// line comes first.
std::string MergeByKey(const std::vector<std::string_view>& mine,
                       const std::vector<std::string_view>& added) {
  std::string text;
  size_t a = 0;
  size_t b = 0;
  while (a < mine.size() || b < added.size()) {
    // Keys compare as text, and neither list is sorted here: with Mine 0900, 1100 and Added 1000
    // the result is 0900, 1000, 1100.
    const bool take_mine =
        b == added.size() || (a < mine.size() && !(KeyOf(added[b]) < KeyOf(mine[a])));
    if (!text.empty()) text += '\n';
    text += take_mine ? mine[a++] : added[b++];
  }
  return text;
}

}  // namespace

bool IsLineDay(const TXMLNode& node) {
  if (node.Count() > 0 || node.Parent() == nullptr || !IsSectionOfDays(*node.Parent()))
    return false;
  return IsHistoryDay(node) || IsActivityDay(node);
}

bool HoldsLineDays(const TXMLNode& node) {
  if (IsLineDay(node) || IsSectionOfDays(node)) return true;
  if (!IsRoot(&node)) return false;
  return std::any_of(node.begin(), node.end(),
                     [](const TXMLNode* child) { return IsSectionOfDays(*child); });
}

std::string UnionOfHistoryLines(std::string_view mine, std::string_view theirs) {
  const std::vector<std::string_view> own = LinesOf(mine);
  std::unordered_map<std::string_view, int> held;
  for (std::string_view line : own) ++held[line];
  std::vector<std::string_view> added;
  for (std::string_view line : LinesOf(theirs)) {
    // An unknown line gets a count of 0 here and so is added. Each match uses up one of Mine's: a
    // line held once by Mine and twice by Theirs is added once.
    int& count = held[line];
    if (count > 0) {
      --count;
    } else {
      added.push_back(line);
    }
  }
  // Returns the text itself rather than the joined lines, so its blank lines and spacing stay as
  // they were.
  if (added.empty()) return std::string(mine);
  return MergeByKey(own, added);
}

std::string UnionOfActivityLines(std::string_view mine, std::string_view theirs) {
  std::vector<std::string_view> own = LinesOf(mine);
  std::unordered_map<std::string_view, size_t> own_at;
  for (size_t i = 0; i < own.size(); ++i) own_at.emplace(KeyOf(own[i]), i);
  std::vector<std::string_view> added;
  std::unordered_map<std::string_view, size_t> added_at;
  bool lengthened = false;
  for (std::string_view line : LinesOf(theirs)) {
    const std::string_view key = KeyOf(line);
    if (const auto found = own_at.find(key); found != own_at.end()) {
      std::string_view& kept = own[found->second];
      // Only a strictly longer period replaces the line, in its old place: 101500=60 against
      // 101500=90 becomes 101500=90. The key is the same, so the order and the index stay valid.
      if (SecondsOf(line) > SecondsOf(kept)) {
        kept = line;
        lengthened = true;
      }
    } else if (const auto again = added_at.find(key); again != added_at.end()) {
      std::string_view& kept = added[again->second];
      if (SecondsOf(line) > SecondsOf(kept)) kept = line;
    } else {
      added_at.emplace(key, added.size());
      added.push_back(line);
    }
  }
  if (added.empty() && !lengthened) return std::string(mine);
  // MergeByKey keeps each list's own order, so added lines must be sorted first. The positions in
  // added_at no longer hold after this.
  std::stable_sort(added.begin(), added.end(),
                   [](std::string_view a, std::string_view b) { return KeyOf(a) < KeyOf(b); });
  return MergeByKey(own, added);
}

void MergeLineDay(TXMLNode& local, const TXMLNode& remote) {
  const std::string& mine = local.GetText();
  const std::string& theirs = remote.GetText();
  // The union is a new string, complete before SetText replaces the text that its views point
  // into.
  local.SetText(IsActivityDay(local) ? UnionOfActivityLines(mine, theirs)
                                     : UnionOfHistoryLines(mine, theirs));
}

}  // namespace orv
