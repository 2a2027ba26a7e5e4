/*
 * Small text routines that take their input and return a new string or list, with CutToken as the
 * exception: it consumes the caller's string step by step. Case and character tests cover ASCII
 * alone and ignore the locale, so UTF-8 bytes pass through unchanged.
 */
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

bool IsAlnumAscii(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// The length stays the same, so an offset found in the result also fits the original text;
// CutToken relies on this.
std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The unsigned comparison keeps UTF-8 bytes at the ends from being taken for control characters. A
// text of blanks gives an empty string.
std::string TrimText(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

// Meant for a loop that runs until false. "a,,b" yields a, an empty head and b, then false; "a,"
// yields just a. The strings head and s must be different objects, since head is written before
// the rest of s is read.
bool CutToken(std::string& s, std::string& head, std::string_view sep, bool case_sensitive) {
  const size_t pos = case_sensitive ? s.find(sep) : UpperCaseAscii(s).find(UpperCaseAscii(sep));
  // An empty sep would be found at 0 and cut nothing, so the whole text becomes the last item.
  if (pos == std::string::npos || sep.empty()) {
    head = TrimText(s);
    s.clear();
    return !head.empty();
  }
  head = TrimText(std::string_view(s).substr(0, pos));
  s = TrimText(std::string_view(s).substr(pos + sep.size()));
  return !head.empty() || !s.empty();
}

bool IsNumeric(std::string_view text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // "-" alone therefore passes, and the length is not limited, so a caller that converts the
    // text must still expect failure or overflow.
    const char c = (i == 0 && text[i] == '-') ? '0' : text[i];
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsValidEmail(std::string_view text) {
  const size_t at = text.find('@');
  // Exactly one "@", with something before it.
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
    return false;
  for (char c : text) {
    if (!IsAlnumAscii(c) && std::string_view("+,-._@").find(c) == std::string_view::npos)
      return false;
  }
  // After the "@": a letter or digit, then a ".", then another letter or digit.
  bool name_seen = false;
  bool dot_seen = false;
  for (char c : text.substr(at + 1)) {
    if (!name_seen) {
      name_seen = IsAlnumAscii(c);
    } else if (!dot_seen) {
      dot_seen = c == '.';
    } else if (IsAlnumAscii(c)) {
      return true;
    }
  }
  return false;
}

std::string TrimNormalizeLineEnds(std::string_view text, std::string_view eol) {
  std::string trimmed = TrimText(text);
  if (eol != "\n") return trimmed;
  std::string out;
  out.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, which would otherwise become two line ends.
      if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
    } else {
      out += trimmed[i];
    }
  }
  return out;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // A CR LF pair is one break, so "a\r\n\r\nb" gives a, an empty line and b. At the end of the
    // text substr just returns less.
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

// SplitTextLines gives the same list back as long as no line contains a break itself.
std::string JoinTextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string RectToStr(const TRect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

}  // namespace orv
