/*
 * Keeps the score's page colours in globals that are rewritten together for a dark or any other
 * scheme, and reads pairs of numbers from text.
 */
#include "speedcourse/PageColors.h"

#include <limits>

namespace orv {

TColor KvaPaperColor = 0;
TColor KvaDimColor = 0;
TColor KvaLineColor = 0;
TColor KvaInkColor = 0;
int KvaStripWidth = 0;
std::string KvaStripHtml;

void UpdateKvaPageColors() {
  KvaInkColor = 0;
  if (IsDarkScheme()) {
    KvaPaperColor = 0xE0E0E0;
    KvaDimColor = 0xA0A0A0;
    KvaLineColor = 0x707070;
    KvaStripWidth = 24;
    KvaStripHtml = "<td width=\"24\" bgcolor=\"#E0E0E0\"><img src=\"TCOLOR_24x4:" +
                   std::to_string(KvaPaperColor) + "\" transp width=\"24\" height=\"4\" /></td>";
  } else {
    KvaPaperColor = 0xFFFFFF;
    KvaDimColor = 0xC0C0C0;
    KvaLineColor = 0x808080;
    KvaStripWidth = 0;
    KvaStripHtml.clear();
  }
}

namespace {

void AddDigit(int& number, char digit) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const int value = digit - '0';
  // The test comes before the multiplication: 214748364 followed by 7 still fits, followed by 8 it
  // becomes the largest int and stays there.
  number = number > (kMax - value) / 10 ? kMax : number * 10 + value;
}

}  // namespace

void ParseNumberPair(const std::string& text, int& a, int& b) {
  a = 0;
  b = 0;
  bool a_started = false;
  bool at_b = false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (digit) {
      AddDigit(at_b ? b : a, c);
      if (!at_b) a_started = true;
    } else if (at_b) {
      // This also ends the scan when B has no digit yet: "120--140" gives 120 and 0.
      break;
    } else if (a_started) {
      at_b = true;
    }
  }
}

}  // namespace orv
