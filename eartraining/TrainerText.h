#pragma once

// Small text and number helpers shared by the trainer's units.

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

inline std::string LowerAsciiText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// a × b / c rounded toward zero; 0 for c = 0.
inline int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  return c == 0 ? 0 : a * b / c;
}

}  // namespace orv
