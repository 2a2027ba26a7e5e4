/*
 * Turns bytes into printable text and back, and formats and parses numbers without using the
 * locale. EncodeTaggedText picks a coding by mode and puts its four-character prefix in front;
 * DecodeTaggedText recognises the prefix and runs the matching inverse. The Base64 codings go
 * through the stream functions, while the padding and grouping functions share one digit converter
 * that works on unsigned magnitudes. Failures are not thrown from the parsers here: they answer
 * the caller's default.
 */
#include "foundation/Codecs.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace orv {
namespace {

// The index is the mode number, so the order is part of the format. Entry 0 is empty and would
// match any text, which is why the searches start at 1. The others must stay four characters long,
// because DecodeTaggedText cuts off exactly four.
constexpr std::array<std::string_view, 8> kPrefixes = {
    "", "#==:", "#SH:", "#UU:", "#UX:", "#QS:", "#PE:", "#CR:"};
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUpperHex = "0123456789ABCDEF";

// Bytes below 32, above 127, and "%", "<", ">", "&" are escaped by modes 5 and 6.
bool MustEscape(unsigned char b) {
  return b < 32 || b > 127 || b == '%' || b == '<' || b == '>' || b == '&';
}

template <typename Pred>
std::string EscapeBytes(std::string_view text, char escape, Pred needs_escape) {
  // Each escaped byte grows from one character to three, hence two extra.
  size_t extra = 0;
  for (unsigned char b : text) extra += needs_escape(b) ? 2 : 0;
  std::string out;
  out.reserve(4 + text.size() + extra);
  for (unsigned char b : text) {
    if (needs_escape(b)) {
      out += escape;
      AppendHexByte(out, b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string UnescapeBytes(std::string_view body, char escape) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    // Both digits must exist and be hexadecimal; otherwise the escape character is copied as an
    // ordinary one and scanning goes on right after it, so "%4G" stays "%4G".
    if (body[i] == escape && i + 2 < body.size()) {
      const int hi = HexDigitValue(body[i + 1]);
      const int lo = HexDigitValue(body[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += body[i];
  }
  return out;
}

std::string HexBody(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char b : text) AppendHexByte(out, b);
  return out;
}

std::string UnhexBody(std::string_view body) {
  std::string out;
  out.reserve(body.size() / 2);
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    // A character that is not a hex digit counts as 0, and an odd last character is ignored: "4G1"
    // gives the single byte 0x40.
    const int hi = std::max(0, HexDigitValue(body[i]));
    const int lo = std::max(0, HexDigitValue(body[i + 1]));
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string Base64OfBytes(std::string_view text) {
  TMemoryStream stream{std::string(text)};
  return EncodeBase64Stream(&stream);
}

std::string BytesOfBase64(std::string_view text) {
  TMemoryStream stream;
  DecodeBase64ToStream(text, stream);
  return stream.Bytes();
}

bool StartsWithPrefix(std::string_view text) {
  for (size_t mode = 1; mode < kPrefixes.size(); ++mode) {
    if (text.starts_with(kPrefixes[mode])) return true;
  }
  return false;
}

int Base64Value(char c) {
  const size_t pos = kBase64Alphabet.find(c);
  // Characters outside the alphabet, "=" among them, count as 63. The bits that padding adds this
  // way do no harm, since DecodeBase64ToStream leaves out the bytes they fall in.
  return pos == std::string_view::npos ? 63 : static_cast<int>(pos);
}

std::string Digits(uint64_t magnitude, unsigned base) {
  // The largest 64-bit value has 20 decimal digits, so 24 characters are enough for bases 10 and
  // 16.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                 static_cast<int>(base));
  std::string digits(buffer.data(), end);
  for (char& c : digits) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return digits;
}

uint64_t Magnitude(int64_t value) {
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude 2^63 has no
  // signed counterpart.
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

std::string PaddedSigned(int width, int64_t value, unsigned base) {
  // The sign is added after padding and does not count towards width: width 4 and -42 give
  // "-0042".
  std::string text = PadLeftZeros(Digits(Magnitude(value), base), width);
  if (value < 0) text.insert(text.begin(), '-');
  return text;
}

}  // namespace

bool IsHexDigit(char c) {
  return HexDigitValue(c) >= 0;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendHexByte(std::string& out, unsigned char byte) {
  out += kUpperHex[byte >> 4];
  out += kUpperHex[byte & 15];
}

char Base62Digit(int value) {
  if (value < 0 || value >= static_cast<int>(kBase62Digits.size())) return '?';
  return kBase62Digits[static_cast<size_t>(value)];
}

int Base62Value(char digit) {
  const size_t pos = kBase62Digits.find(digit);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string EncodeTaggedText(std::string_view text, int mode) {
  if (text.empty()) return {};
  // Mode 0 and modes out of range fall back to 6, which also keeps the later index into kPrefixes
  // within bounds.
  if (mode <= 0 || mode > 7) mode = 6;
  std::string body;
  switch (mode) {
    case 1:
      body = text;
      break;
    case 2:
      body = HexBody(text);
      break;
    case 3:
      body = Base64OfBytes(text);
      break;
    case 4:
      body = Base64OfBytes(text);
      // "$" and "#" are not in the Base64 alphabet, so they can stand for the line breaks and be
      // turned back without doubt when decoding.
      for (char& c : body) {
        if (c == '\n') c = '$';
        if (c == '\r') c = '#';
      }
      break;
    case 5:
      body = EscapeBytes(text, '%', [](unsigned char b) { return MustEscape(b); });
      break;
    case 6:
      // The escape character has to be escaped itself, or a literal "^41" would decode to "A".
      // Thus "a^b" becomes "#PE:a^5Eb". Mode 5 needs no such addition because MustEscape already
      // covers "%".
      body = EscapeBytes(text, '^', [](unsigned char b) { return MustEscape(b) || b == '^'; });
      break;
    case 7:
      // A text that needs no escape goes unprefixed, unless it would read as
      // a tagged text.
      if (text.find_first_of("\r\n") == std::string_view::npos && !StartsWithPrefix(text)) {
        // A "%" alone does not call for the prefix: DecodeTaggedText returns unprefixed text as it
        // is, so "50%" travels unchanged.
        return std::string(text);
      }
      body = EscapeBytes(text, '%',
                         [](unsigned char b) { return b == '\n' || b == '\r' || b == '%'; });
      break;
  }
  return std::string(kPrefixes[static_cast<size_t>(mode)]) + body;
}

std::string DecodeTaggedText(std::string_view text) {
  for (size_t mode = 1; mode < kPrefixes.size(); ++mode) {
    if (!text.starts_with(kPrefixes[mode])) continue;
    const std::string_view body = text.substr(4);
    switch (mode) {
      case 1:
        return std::string(body);
      case 2:
        return UnhexBody(body);
      case 3:
        return BytesOfBase64(body);
      case 4: {
        std::string lines(body);
        for (char& c : lines) {
          if (c == '#') c = '\r';
          if (c == '$') c = '\n';
        }
        return BytesOfBase64(lines);
      }
      case 6:
        return UnescapeBytes(body, '^');
      default:
        // Modes 5 and 7 differ only in which bytes they escape, so one decoder serves both.
        return UnescapeBytes(body, '%');
    }
  }
  return std::string(text);
}

std::string EncodeBase64Stream(TStream* stream) {
  if (!stream) return {};
  const int64_t left = std::max<int64_t>(0, stream->Size() - stream->Position());
  const std::string bytes = stream->ReadText(left);
  const size_t chars = 4 * ((bytes.size() + 2) / 3);
  std::string out;
  // Room for the line breaks is rounded up: 100 bytes give 136 characters and 2 breaks, and 142
  // are reserved.
  out.reserve(chars + 2 * (chars / 60 + 1));
  size_t line = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += n > 2 ? kBase64Alphabet[group & 63] : '=';
    line += 4;
    // 60 characters hold 15 whole groups, so a break never splits a group, which the decoder
    // depends on. A shorter last line gets no break.
    if (line >= 60) {
      out += "\r\n";
      line = 0;
    }
  }
  return out;
}

int64_t DecodeBase64ToStream(std::string_view text, TStream& stream, int64_t from, int64_t to) {
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t end = (to < 0 || to > length) ? length : to;
  int64_t i = std::max<int64_t>(0, from);
  int64_t written = 0;
  while (i + 4 <= end) {
    while (i < end && static_cast<unsigned char>(text[static_cast<size_t>(i)]) <= 32) ++i;
    // Skipping white space may leave less than a group; such a remainder is ignored.
    if (end - i < 4) break;
    const std::string_view group = text.substr(static_cast<size_t>(i), 4);
    const uint32_t bits = (Base64Value(group[0]) << 18) | (Base64Value(group[1]) << 12) |
                          (Base64Value(group[2]) << 6) | Base64Value(group[3]);
    char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>((bits >> 8) & 255),
                     static_cast<char>(bits & 255)};
    // Padding tells how many of the three bytes are real: "QQ==" yields only "A", "QUI=" yields
    // "AB".
    const int count = group[2] == '=' ? 1 : (group[3] == '=' ? 2 : 3);
    written += stream.Write(bytes, count);
    i += 4;
  }
  return written;
}

bool StrCrc32(std::string_view text, uint32_t& crc) {
  uLong value = crc32(0L, Z_NULL, 0);
  const auto* data = reinterpret_cast<const Bytef*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    // zlib takes the length as a 32-bit uInt, so longer texts are fed in pieces of at most 1 GiB,
    // with the running value carried over.
    const auto chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    value = crc32(value, data, chunk);
    data += chunk;
    left -= chunk;
  }
  crc = static_cast<uint32_t>(value);
  return true;
}

std::string StrCrc32Decimal(std::string_view text) {
  if (text.empty()) return {};
  uint32_t crc = 0;
  StrCrc32(text, crc);
  return Int64ToStrPad(8, crc);
}

std::string Int64ToStrPad(int width, int64_t value) {
  return PaddedSigned(width, value, 10);
}

std::string IntToHexPad(int width, int64_t value) {
  return PaddedSigned(width, value, 16);
}

std::string IntToStrPad(int value, int width) {
  if (value >= 0) return PadLeftZeros(Digits(Magnitude(value), 10), width);
  // One place of the width goes to the sign: -5 in width 3 gives "-05", where Int64ToStrPad gives
  // "-005".
  return "-" + PadLeftZeros(Digits(Magnitude(value), 10), width - 1);
}

std::string PadLeftZeros(std::string_view text, int width) {
  std::string out;
  // A text already as long as width is never cut, and a zero or negative width adds nothing.
  if (width > static_cast<int>(text.size())) out.assign(width - text.size(), '0');
  out += text;
  return out;
}

std::string Int64ToStrGrouped(int64_t value) {
  std::string digits = Digits(Magnitude(value), 10);
  // Separators go in from the right, five at most.
  for (size_t group = 1; group <= 5 && digits.size() > group * 3 + (group - 1); ++group) {
    // The second term skips separators already placed. For 1234567 the first goes in at 4
    // ("1234,567"), the second at 8 - 6 - 1 = 1 ("1,234,567"). With 19 digits the limit of five
    // leaves four digits in front.
    digits.insert(digits.size() - group * 3 - (group - 1), 1, ',');
  }
  return value < 0 ? "-" + digits : digits;
}

int64_t ParseInt64(std::string_view text, int64_t def) {
  if (text.empty()) return def;
  const bool negative = text[0] == '-';
  const bool sign = negative || text[0] == '+';
  const std::string_view digits = sign ? text.substr(1) : text;
  if (digits.empty()) return negative ? def : 0;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return def;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently and a far too long
    // number could pass as a small one.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return def;
    magnitude = magnitude * 10 + digit;
  }
  constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
  if (negative) {
    // The negative range reaches one further, so "-9223372036854775808" is accepted while the same
    // digits without the sign give def.
    if (magnitude > kMaxPositive + 1) return def;
    return static_cast<int64_t>(uint64_t{0} - magnitude);
  }
  if (magnitude > kMaxPositive) return def;
  return static_cast<int64_t>(magnitude);
}

double StrToFloatSafe(std::string_view text, double def) {
  std::string number(text);
  // Only the first comma is replaced: "1,5" is 1.5, but "1,234.5" turns into "1.234.5", which is
  // not read to its end and gives def.
  if (const size_t comma = number.find(','); comma != std::string::npos) number[comma] = '.';
  size_t first = 0;
  size_t last = number.size();
  while (first < last && static_cast<unsigned char>(number[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(number[last - 1]) <= 32) --last;
  // from_chars does not accept a leading "+".
  if (first < last && number[first] == '+') ++first;
  if (first == last) return def;
  double value = 0;
  const char* begin = number.data() + first;
  const char* end = number.data() + last;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // from_chars also reads "inf" and "nan"; the finite test turns those into def.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return def;
  return value;
}

}  // namespace orv
