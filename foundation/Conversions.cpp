/*
 * Converts between raw bytes and their percent-encoded or hexadecimal text, and between 32-bit
 * integers and text. The two decoders treat bad input differently: UrlDecode drops a malformed
 * escape, while HexToStr gives the whole input back. Integer parsing strips sign and base mark
 * first, then checks the range on an unsigned 64-bit magnitude.
 */
#include "foundation/Conversions.h"

#include <charconv>

#include "foundation/Codecs.h"

namespace orv {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Parses [first, last) completely as an unsigned number in the given base.
bool ParseDigits(const char* first, const char* last, int base, uint64_t& value) {
  if (first == last) return false;
  // An unsigned target accepts no minus sign, so a second one as in "--5" fails here.
  auto [end, error] = std::from_chars(first, last, value, base);
  return error == std::errc() && end == last;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      AppendHexByte(out, c);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // UrlEncode writes a blank as "%20" and a plus as "%2B", so reading "+" as a blank does not
    // disturb its output.
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      break;  // fewer than two characters follow: they go with the "%"
    }
  }
  return out;
}

std::string StrToHex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) AppendHexByte(out, c);
  return out;
}

std::string HexToStr(std::string_view text) {
  if (text.size() % 2 != 0) return std::string(text);
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]);
    const int low = HexDigitValue(text[i + 1]);
    // The bytes decoded so far are discarded, so a caller never gets a half-converted text.
    if (high < 0 || low < 0) return std::string(text);
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

int32_t StrToIntSafe(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int base = 10;
  if (p != end && *p == '$') {
    base = 16;
    ++p;
  } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t magnitude = 0;
  if (!ParseDigits(p, end, base, magnitude)) return 0;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return 0;
    const auto bits = static_cast<uint32_t>(magnitude);
    // The sign is applied with 32-bit wrapping: "-$1" gives -1 and "-$FFFFFFFF" gives 1.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  // The limit is one higher than for positive numbers, to admit -2147483648.
  if (negative) return magnitude <= 2147483648ull ? static_cast<int32_t>(0 - magnitude) : 0;
  return magnitude <= 2147483647ull ? static_cast<int32_t>(magnitude) : 0;
}

int32_t StrToIntOrZero(std::string_view text) {
  return StrToIntSafe(text);
}

std::string DWordToStr(uint32_t value) {
  return std::to_string(value);
}

std::string CardinalToStr(uint32_t value) {
  return std::to_string(value);
}

}  // namespace orv
