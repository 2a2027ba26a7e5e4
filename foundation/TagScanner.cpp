/*
 * Works on raw HTML text without building a tree. TokenizeTag cuts one tag into items through
 * EmitToken, and GetTagAttr looks an attribute up in that list. FindTag scans forward and drives
 * RemoveTagElements, while FindPrevTag scans backward and is driven by WalkTagsBackward, on which
 * ExtractTagContent rests. Nothing is kept between calls, so a scan continues through the position
 * that the caller hands back in.
 */
#include "foundation/TagScanner.h"

#include "foundation/TextHelpers.h"

namespace orv {
namespace {

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// Removes name="value" quotes of a token: the quote after "=" and the last one.
void UnquoteValue(std::string& token, char quote) {
  const size_t pos = token.find(std::string("=") + quote);
  // The size must leave room for "=" and two quotes. In a="  the single quote would otherwise
  // count as both the opening and the closing one.
  if (pos == std::string::npos || token.size() < pos + 3 || token.back() != quote) return;
  token.pop_back();
  token.erase(pos + 1, 1);
}

// Cleans one raw token and joins pieces that blanks around "=" had separated. For a = "b" the
// tokens are a, = and "b": the "=" is glued to a, and b is then glued to a=, giving the one item
// a=b.
void EmitToken(std::string token, std::vector<std::string>& list) {
  token = TrimText(token);
  if (token.size() > 1 && token.front() == token.back() && IsQuote(token.front())) {
    token = token.substr(1, token.size() - 2);
  }
  UnquoteValue(token, '"');
  UnquoteValue(token, '\'');
  token = TrimText(token);
  if (token.empty()) return;
  if (token.front() == '=') {
    if (token.size() > 2 && token[1] == token.back() && IsQuote(token[1])) {
      token = "=" + token.substr(2, token.size() - 3);
    }
    if (!list.empty()) list.back() += token;
    return;
  }
  // The first "=" is the last character, so the item still waits for its value.
  if (!list.empty() && list.back().find('=') == list.back().size() - 1) {
    list.back() += token;
  } else {
    list.push_back(std::move(token));
  }
}

bool IsTagEnd(char c) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed and so passing as
  // blanks.
  return static_cast<unsigned char>(c) < 33 || c == '>';
}

}  // namespace

std::string GetTagText(std::string_view text, std::string_view tag, std::string_view def) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const size_t start = text.find(open);
  const size_t end = text.find(close);
  // An element that is present but empty gives an empty text, not def.
  if (start == std::string_view::npos || end == std::string_view::npos || end < start + open.size())
    return std::string(def);
  return std::string(text.substr(start + open.size(), end - start - open.size()));
}

void TokenizeTag(std::string_view tag_text, std::vector<std::string>& list) {
  list.clear();
  std::string text = TrimText(tag_text);
  if (text.size() <= 2 || text.front() != '<' || text.back() != '>') return;
  // The blank in place of ">" ends the last item, which would otherwise have no separator after
  // it.
  text.back() = ' ';
  std::ptrdiff_t start = -1;
  bool in_double = false;
  bool in_single = false;
  // The character at end is included, which keeps a closing quote in the token; a trailing blank
  // is trimmed by EmitToken. It needs start >= 0.
  auto emit = [&](size_t end) {
    EmitToken(text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start) + 1), list);
    start = -1;
  };
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) <= 32 || i == text.size() - 1) {
      if (!in_double && !in_single && start >= 0) emit(i);
    } else if (IsQuote(c)) {
      // A quote of the other kind inside an open value is plain text, so "it's" stays in one
      // piece.
      bool& same = c == '"' ? in_double : in_single;
      const bool other = c == '"' ? in_single : in_double;
      if (same) {
        same = false;
        emit(i);
      } else if (!other) {
        if (start < 0) start = static_cast<std::ptrdiff_t>(i);
        same = true;
      }
    } else if (start < 0) {
      start = static_cast<std::ptrdiff_t>(i);
    }
  }
}

std::string GetTagAttr(std::string_view tag_text, std::string_view name) {
  // The "=" in the key stops a longer name from matching: "SRC=" does not fit srcset=x. The first
  // matching item wins, and its value keeps its case.
  const std::string key = UpperCaseAscii(TrimText(name)) + "=";
  std::vector<std::string> items;
  TokenizeTag(tag_text, items);
  for (const std::string& item : items) {
    if (UpperCaseAscii(item).starts_with(key)) return item.substr(item.find('=') + 1);
  }
  return {};
}

std::string ReadTagAttr(std::string_view tag_text, std::string_view name) {
  return GetTagAttr(tag_text, name);
}

bool FindTag(std::string_view html, std::string_view tag, size_t from, size_t& length,
             size_t& position) {
  length = 0;
  position = 0;
  std::string wanted(tag);
  // A bare name is upper-cased here. A tag passed with its own "<" is used as it stands and
  // compared with upper-cased text, so its letters must be upper case.
  if (!wanted.starts_with("<")) wanted = "<" + UpperCaseAscii(TrimText(tag));
  if (wanted.size() <= 1 || html.size() <= wanted.size()) return false;
  // The bound keeps the character after the name inside the text. With "b" in <br><b x=1>, offset
  // 0 fails because "r" follows, and offset 4 matches with length 7.
  for (size_t i = from; i + wanted.size() < html.size(); ++i) {
    if (html[i] != '<' || !IsTagEnd(html[i + wanted.size()])) continue;
    if (UpperCaseAscii(html.substr(i, wanted.size())) != wanted) continue;
    // The first ">" ends the tag, even one inside a quoted value.
    const size_t close = html.find('>', i + wanted.size());
    if (close == std::string_view::npos) continue;
    position = i;
    length = close - i + 1;
    return true;
  }
  return false;
}

int RemoveTagElements(std::string_view tag, std::string& html) {
  const std::string name = UpperCaseAscii(TrimText(tag));
  int count = 0;
  size_t search = 0;
  for (;;) {
    size_t start = 0;
    size_t start_length = 0;
    size_t end = 0;
    size_t end_length = 0;
    if (!FindTag(html, name, search, start_length, start)) break;
    // When no end tag follows this start tag, none follows a later one either, so the loop can
    // stop.
    if (!FindTag(html, "/" + name, start + start_length, end_length, end)) break;
    html.erase(start, end + end_length - start);
    // The text behind the element has moved to start, so the search resumes there. Nested elements
    // are not paired: <b>x<b>y</b>z</b> leaves z</b>.
    search = start;
    ++count;
  }
  return count;
}

bool FindPrevTag(std::string_view html, std::ptrdiff_t& position, std::ptrdiff_t& tag_start,
                 std::string& tag_text, std::ptrdiff_t& tag_length) {
  std::ptrdiff_t tag_end = -1;
  std::ptrdiff_t comment_end = -1;
  const auto size = static_cast<std::ptrdiff_t>(html.size());
  // A position past the end is clamped; a negative one, or an empty text, skips the loop and
  // answers false.
  for (std::ptrdiff_t i = std::min(position, size - 1); i >= 0; --i) {
    const char c = html[static_cast<size_t>(i)];
    if (c == '>') {
      // A ">" after "--" opens a comment, seen from its end, if no other ">" is pending. From then
      // on tags inside it are passed over until "<!--" is reached, so the comment is reported as
      // one piece.
      if (tag_end < 0 && comment_end < 0 && i >= 4 && html[i - 1] == '-' && html[i - 2] == '-') {
        comment_end = i;
      } else if (comment_end < 0) {
        // A later find replaces the earlier one, so the ">" nearest to the "<" closes the tag.
        tag_end = i;
      }
    } else if (c == '<') {
      std::ptrdiff_t end = -1;
      if (tag_end >= 0) {
        end = tag_end;
      } else if (comment_end >= 0 && html.substr(static_cast<size_t>(i) + 1, 3) == "!--") {
        end = comment_end;
      }
      if (end >= 0) {
        tag_start = i;
        tag_length = end - i + 1;
        tag_text =
            std::string(html.substr(static_cast<size_t>(i), static_cast<size_t>(tag_length)));
        position = i - 1;
        return true;
      }
    }
  }
  position = -1;
  return false;
}

void WalkTagsBackward(std::string_view html, const TagCallback& callback) {
  std::ptrdiff_t position = static_cast<std::ptrdiff_t>(html.size()) - 1;
  std::ptrdiff_t start = 0;
  std::ptrdiff_t length = 0;
  std::string text;
  while (FindPrevTag(html, position, start, text, length)) callback(text, start);
}

std::string ExtractTagContent(std::string_view html, std::string_view start_tag,
                              std::string_view end_tag) {
  const std::string start_upper = UpperCaseAscii(start_tag);
  const std::string end_upper = UpperCaseAscii(end_tag);
  std::ptrdiff_t first = -1;
  std::ptrdiff_t last = -1;
  // The walk goes from last to first and overwrites both bounds, so the earliest matches remain:
  // <b>1</b><b>2</b> gives 1. The tag texts are compared whole, so <b x=1> does not match a
  // start_tag of <b>.
  WalkTagsBackward(html, [&](const std::string& tag, std::ptrdiff_t tag_start) {
    const std::string upper = UpperCaseAscii(tag);
    if (upper == end_upper) {
      last = tag_start - 1;
    } else if (upper == start_upper && last >= 0) {
      first = tag_start + static_cast<std::ptrdiff_t>(tag.size());
    }
  });
  // Both bounds are inclusive, so an empty element has last one below first and ends here too.
  if (first < 0 || last < first) return {};
  return std::string(
      html.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
}

}  // namespace orv
