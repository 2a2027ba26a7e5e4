#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Percent-encodes every byte except ASCII letters, digits and "-._~", so a
// value can never add or replace a request parameter. Hex digits are upper case.
std::string UrlEncode(std::string_view text);

// "+" becomes a blank and "%" with two hex digits becomes that byte. A "%"
// followed by two characters that are not hex digits, or by fewer than two
// characters, is dropped together with those characters.
std::string UrlDecode(std::string_view text);

// Every byte as two upper-case hex digits.
std::string StrToHex(std::string_view text);

// Pairs of hex digits (either case) back to bytes. A text of odd length or
// holding any other character comes back unchanged.
std::string HexToStr(std::string_view text);

// A signed decimal, or a hex number written "$1F" or "0x1F", as a 32-bit
// integer; 0 for anything else (also out of range). Hex numbers up to eight
// digits wrap into the signed range ("$FFFFFFFF" is -1).
int32_t StrToIntSafe(std::string_view text);
int32_t StrToIntOrZero(std::string_view text);

std::string DWordToStr(uint32_t value);
std::string CardinalToStr(uint32_t value);

inline int64_t AsInt64(int64_t value) {
  return value;
}

// Marks a point of interest; does nothing.
inline void DebugNote(std::string_view) {}

}  // namespace orv
