#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Rect.h"

namespace orv {

// Cuts the next item off a separated list: head gets the trimmed text before
// sep, s the trimmed rest. True while head or the rest is not empty.
bool CutToken(std::string& s, std::string& head, std::string_view sep, bool case_sensitive);
// Decimal digits only; a leading "-" counts as a digit.
bool IsNumeric(std::string_view text);
bool IsValidEmail(std::string_view text);
// Without leading and trailing characters of code 32 or below.
std::string TrimText(std::string_view text);
// Trimmed; with eol "\n", CR LF and lone CR become LF.
std::string TrimNormalizeLineEnds(std::string_view text, std::string_view eol = "\n");
// The text cut at CR LF, lone LF and lone CR; a final line break adds no
// empty line.
std::vector<std::string> SplitTextLines(std::string_view text);
// The lines joined, each ended by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);
// "left,top,right,bottom".
std::string RectToStr(const TRect& rect);
// ASCII upper case.
std::string UpperCaseAscii(std::string_view text);
// ASCII lower case.
std::string LowerCaseAscii(std::string_view text);

// The value raised to low, then lowered to high (so high wins when low > high).
constexpr int ClampInt(int low, int value, int high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}
// The value limited to the span between A and B, given in either order.
constexpr int ClampBetween(int value, int a, int b) {
  return a <= b ? ClampInt(a, value, b) : ClampInt(b, value, a);
}
constexpr int IntMin(int a, int b) {
  return a < b ? a : b;
}
constexpr int IntMax(int a, int b) {
  return a > b ? a : b;
}
constexpr int64_t Int64Min(int64_t a, int64_t b) {
  return a < b ? a : b;
}
constexpr int64_t Int64Max(int64_t a, int64_t b) {
  return a > b ? a : b;
}
constexpr uint64_t QWordMax(uint64_t a, uint64_t b) {
  return a > b ? a : b;
}

constexpr int IfThenInt(bool condition, int if_true, int if_false) {
  return condition ? if_true : if_false;
}
constexpr uint32_t IfThenDWord(bool condition, uint32_t if_true, uint32_t if_false) {
  return condition ? if_true : if_false;
}
// Colours are 32-bit $00BBGGRR values.
constexpr uint32_t IfThenColor(bool condition, uint32_t if_true, uint32_t if_false) {
  return condition ? if_true : if_false;
}
inline std::string IfThenStr(bool condition, std::string if_true, std::string if_false) {
  return condition ? std::move(if_true) : std::move(if_false);
}
constexpr TRect IfThenRect(bool condition, const TRect& if_true, const TRect& if_false) {
  return condition ? if_true : if_false;
}

}  // namespace orv
