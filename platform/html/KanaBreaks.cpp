#include "platform/html/KanaBreaks.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace orv::html {

namespace {

// Kana and CJK punctuation (U+3000..U+30FF: E3 80..83 xx) and full-width
// forms (U+FF00..U+FFEF: EF BC..BF xx) in UTF-8.
bool IsBreakableWide(std::string_view text, size_t at) {
  if (at + 2 >= text.size()) return false;
  const auto b0 = static_cast<uint8_t>(text[at]);
  const auto b1 = static_cast<uint8_t>(text[at + 1]);
  if (b0 == 0xE3) return b1 >= 0x80 && b1 <= 0x83;
  if (b0 == 0xEF) return b1 >= 0xBC && b1 <= 0xBF;
  return false;
}

bool HasBreakableWide(std::string_view text) {
  for (size_t at = text.find_first_of("\xE3\xEF"); at != std::string_view::npos;
       at = text.find_first_of("\xE3\xEF", at + 1)) {
    if (IsBreakableWide(text, at)) return true;
  }
  return false;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The element name of the tag that starts at At ("<name ..."), lower case,
// with a leading "/" for an end tag.
std::string TagName(std::string_view html, size_t at) {
  std::string name;
  for (size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c == '/' && i > at + 1))
      break;
    name += Lower(c);
  }
  return name;
}

// The end of the tag that starts at At: the position after its ">".
size_t TagEnd(std::string_view html, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

constexpr std::array<std::string_view, 5> kKeptWhole = {"style", "script", "title", "option",
                                                        "textarea"};

bool KeptWhole(std::string_view name) {
  for (std::string_view kept : kKeptWhole)
    if (name == kept) return true;
  return false;
}

}  // namespace

std::string WithKanaBreaks(const std::string& html) {
  if (!HasBreakableWide(html)) return html;
  const std::string_view text(html);
  std::string out;
  out.reserve(html.size() + html.size() / 2);
  std::string kept;  // the element whose contents stay whole, if any
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '<') {
      const size_t end = TagEnd(text, at);
      const std::string name = TagName(text, at);
      if (kept.empty() && KeptWhole(name))
        kept = name;
      else if (!kept.empty() && name == "/" + kept)
        kept.clear();
      out.append(text.substr(at, end - at));
      at = end;
    } else if (kept.empty() && IsBreakableWide(text, at)) {
      out.append(text.substr(at, 3)).append("<wbr>");
      at += 3;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace orv::html
