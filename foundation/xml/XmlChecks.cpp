/*
 * Decides whether names, texts and comments may stand in an XML document. The name and comment
 * checks both rest on IsValidUtf8, which walks the bytes one sequence at a time, and
 * IsValidElement picks the check that fits a node's tag. The functions keep no state.
 */
#include "foundation/xml/XmlChecks.h"

#include <cstdint>
#include <cstring>

#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

bool IsAsciiNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsAsciiNameChar(unsigned char c) {
  return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not valid.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const auto continuation = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  const size_t left = text.size() - i;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && byte(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xF4 && byte(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // Plain ASCII, the common case, eight bytes at a time.
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // Byte order does not matter, since the mask is the same in every byte. A word with a high
      // bit set advances by one sequence below, then the fast path is tried again.
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  bool ascii = true;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Bytes from 0x80 up pass here at any position and are judged only as UTF-8 at the end.
    if (c >= 0x80) {
      ascii = false;
    } else if (i == 0 ? !IsAsciiNameStart(c) : !IsAsciiNameChar(c)) {
      return false;
    }
  }
  return ascii || IsValidUtf8(name);
}

bool IsXmlComment(std::string_view token) {
  // Seven is four opening plus three closing characters; a shorter token could pass both marker
  // tests by sharing dashes between them.
  if (token.size() < 7 || !token.starts_with("<!--") || !token.ends_with("-->")) return false;
  const std::string_view inside = token.substr(4, token.size() - 7);
  return inside.find("--") == std::string_view::npos && !inside.ends_with('-') &&
         IsValidUtf8(inside);
}

bool IsValidElement(const TXMLNode& node) {
  if (node.Tag() == "!") return IsXmlComment(node.GetText());
  // A node with a payload passes whatever its text holds.
  return IsXmlName(node.Tag()) && (node.HasPayload() || IsValidUtf8(node.GetText()));
}

}  // namespace orv
