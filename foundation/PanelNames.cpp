/*
 * Finds attribute values inside HTML start tags and uses that search to give panels names.
 * FindTagAttrValue works on a lower-cased copy but answers a position and length, which callers
 * apply to the original text to keep its case. This relies on lower-casing and blank replacement
 * leaving every character at its old index.
 */
#include "foundation/PanelNames.h"
#include "foundation/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace orv {

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

struct ValueSpan {
  size_t start = 0;
  size_t length = 0;
};

// Where the value of attribute name lies inside tag; nothing for no value.
bool FindTagAttrValue(std::string_view tag, std::string_view name, ValueSpan& span) {
  if (tag.size() <= 6) return false;
  // The closing ">" counts as a blank; control characters too.
  std::string text = LowerCaseAscii(tag.substr(0, tag.size() - 1)) + " ";
  std::replace_if(text.begin(), text.end(), IsBlank, ' ');
  // The leading blank makes the key match only at the start of a word, so "name" is not found
  // inside "rename=".
  const std::string key = " " + LowerCaseAscii(name);
  size_t from = 0;
  while (true) {
    const size_t found = text.find(key, from);
    if (found == std::string::npos) return false;
    from = found + key.size();
    size_t p = from;
    while (p < text.size() && IsBlank(text[p])) ++p;
    // A longer word such as "names=" or an attribute without a value also matches the key; the
    // search then goes on behind it.
    if (p >= text.size() || text[p] != '=') continue;
    ++p;
    while (p < text.size() && IsBlank(text[p])) ++p;
    if (p >= text.size()) return false;
    const char quote = text[p];
    if (quote == '"' || quote == '\'') {
      const size_t close = text.find(quote, p + 1);
      if (close == std::string::npos) return false;
      span = {p + 1, close - p - 1};
      return true;
    }
    size_t end = p;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    span = {p, end - p};
    return true;
  }
}

}  // namespace

std::string GetTagAttrValue(std::string_view tag, std::string_view name) {
  ValueSpan span;
  if (!FindTagAttrValue(tag, name, span)) return {};
  return std::string(tag.substr(span.start, span.length));
}

void NamePanels(std::string& html) {
  static constexpr std::string_view kPanel = "<panel ";
  // This copy is searched while html is edited, so each replacement is made in both at the same
  // place and with the same length.
  std::string lower = LowerCaseAscii(html);
  std::set<std::string> seen;
  int n = 0;
  size_t from = 0;
  while (true) {
    const size_t start = lower.find(kPanel, from);
    if (start == std::string::npos) return;
    size_t end = lower.find('>', start);
    if (end == std::string::npos) return;
    const std::string_view tag = std::string_view(html).substr(start, end - start + 1);
    ValueSpan span;
    const bool named = FindTagAttrValue(tag, "name", span) && span.length > 0;
    const std::string name = named ? std::string(tag.substr(span.start, span.length)) : "";
    std::string replace_with;
    size_t at = 0;
    size_t length = 0;
    if (!named) {
      replace_with = " name=\"name_" + std::to_string(++n) + "\"";
      // Points at the blank after "<panel", and length stays 0, so the text is inserted: "<panel
      // id=1>" becomes "<panel name="name_1" id=1>".
      at = start + kPanel.size() - 1;
    } else if (seen.insert(LowerCaseAscii(name)).second) {
      from = end + 1;
      continue;
    } else {
      // The counter is shared with the unnamed panels. If the first two panels are called "a" and
      // "A", the second becomes "A0" and the counter moves on to 1.
      do {
        replace_with = name + std::to_string(n++);
      } while (seen.count(LowerCaseAscii(replace_with)) > 0);
      at = start + span.start;
      length = span.length;
    }
    html.replace(at, length, replace_with);
    lower.replace(at, length, LowerCaseAscii(replace_with));
    // Moves the tag's end by the growth of the text, so the next search starts behind this tag.
    end += replace_with.size() - length;
    from = end + 1;
  }
}

}  // namespace orv
