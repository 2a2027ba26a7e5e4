/*
 * Converts text between plain, XML and HTML forms. EncodeNodeText picks a reversible code and
 * hands its letter back; the caller must keep it with the text, since DecodeNodeText chooses the
 * way back by it. The decoders and escapers run once over their input and do not look at their own
 * output again.
 */
#include "foundation/TextEscapes.h"

#include <algorithm>
#include <cctype>

#include "foundation/Codecs.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

bool Contains(std::string_view text, char a, char b) {
  return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
}

std::string Swap(std::string_view text, char from1, char to1, char from2, char to2) {
  std::string out(text);
  for (char& c : out) {
    if (c == from1) {
      c = to1;
    } else if (c == from2) {
      c = to2;
    }
  }
  return out;
}

}  // namespace

std::string EncodeNodeText(std::string_view text, std::string& code) {
  code.clear();
  if (!Contains(text, '<', '>')) return std::string(text);
  // Brackets may stand in for "<" and ">" when the text has none of its own, or decoding would
  // turn those into tags as well. So a<b>[1] falls through to braces and becomes a{b}[1] with code
  // "C".
  if (!Contains(text, '[', ']')) {
    code = "S";
    return Swap(text, '<', '[', '>', ']');
  }
  if (!Contains(text, '{', '}')) {
    code = "C";
    return Swap(text, '<', '{', '>', '}');
  }
  code = "U";
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // "%" is escaped too, so that a "%3C" already in the text survives decoding. The text <[{%
    // becomes %3C[{%25.
    if (c == '%') {
      out += "%25";
    } else if (c == '<') {
      out += "%3C";
    } else if (c == '>') {
      out += "%3E";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeNodeText(std::string_view text, std::string_view code) {
  const std::string upper = UpperCaseAscii(code);
  if (upper == "U" || upper == "URL") return PercentDecode(text);
  if (upper == "H" || upper == "HTML" || upper == "XML" || upper == "X") return XmlUnescape(text);
  if (upper == "S") return Swap(text, '[', '<', ']', '>');
  if (upper == "C") return Swap(text, '{', '<', '}', '>');
  return std::string(text);
}

std::string XmlUnescape(std::string_view text) {
  // The shortest entity has four characters.
  if (text.size() < 4) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("&lt;")) {
      out += '<';
      // The loop adds the fourth step. Because the result is not scanned again, "&amp;lt;" becomes
      // "&lt;" and not "<".
      i += 3;
    } else if (rest.starts_with("&gt;")) {
      out += '>';
      i += 3;
    } else if (rest.starts_with("&amp;")) {
      out += '&';
      i += 4;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text; an incomplete or malformed escape such as "%4" is
    // copied as it is. "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
        IsHexDigit(text[i + 2])) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string StripTags(std::string_view text) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    // Raising the depth before the test and lowering it after drops both brackets along with what
    // they enclose: a<b>c gives ac.
    if (c == '<') ++depth;
    if (depth == 0) out += c;
    if (c == '>') --depth;
  }
  return out;
}

bool IsHtmlBlank(std::string_view text) {
  // An entity such as "&nbsp;" is text here, while a lone <img> counts as blank.
  return TrimText(StripTags(text)).empty();
}

// Entities already in the text are escaped again, "&lt;" to "&amp;lt;", so pass plain text. The
// view must not point into out, whose buffer may move as it grows.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

std::string BreakableWords(std::string_view html) {
  // A byte of a character beyond ASCII counts as a letter.
  const auto letter = [](char c) {
    // std::isalnum is undefined for negative values other than EOF, hence the unsigned byte.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0;
  };
  constexpr std::string_view kBreakAfter = "-./:@";
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    out += html[i];
    // Both neighbours must exist and be letters or digits, so "a-b" becomes "a-<wbr>b" while the
    // "://" of a web address stays whole.
    if (kBreakAfter.find(html[i]) != std::string_view::npos && i > 0 && i + 1 < html.size() &&
        letter(html[i - 1]) && letter(html[i + 1]))
      out += "<wbr>";
  }
  return out;
}

}  // namespace orv
