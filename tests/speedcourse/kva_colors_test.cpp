/*
 * Checks how a pair of numbers is read from text and which page colours follow from the colour
 * scheme. Scheme and page colours are program-wide values: a case sets the scheme, calls
 * UpdateKvaPageColors and then reads them.
 */
#include "speedcourse/PageColors.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "drawing/Colors.h"

namespace orv {
namespace {

TEST(KvaPageColors, ParseNumberPairReadsTwoNumbersSeparatedByOneCharacter) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const std::string digits30(30, '9');
  struct Case {
    std::string text;
    int a, b;
  };
  // One character is passed over between the numbers, so "12 - 34" gives up the space, meets "-"
  // and leaves b at 0. Numbers above 2147483647 are held at that value.
  const Case cases[] = {
      {"80", 80, 0},           {"", 0, 0},
      {"90/100", 90, 100},     {"120-140", 120, 140},
      {"12 - 34", 12, 0},      {"x7", 7, 0},
      {digits30, kMax, 0},     {"5x" + digits30 + "-3", 5, kMax},
      {"2147483647", kMax, 0}, {"2147483648", kMax, 0},
  };
  for (const Case& c : cases) {
    int a = -1, b = -1;
    ParseNumberPair(c.text, a, b);
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
}

class KvaPageColorsScheme : public testing::Test {
 protected:
  // The scheme outlives a test, so it is put back here, after a failed check too.
  ~KvaPageColorsScheme() override { SetColorScheme("bright"); }
};

TEST_F(KvaPageColorsScheme, DarkSchemeGetsGreyPaperAndTheStripCellOthersWhitePaper) {
  struct Case {
    std::string scheme;
    TColor paper, dim, line;
    int strip_width;
    std::string strip;
  };
  // 14737632 in the image name is the paper colour 0xE0E0E0 in decimal.
  const Case cases[] = {
      {"dark", 0xE0E0E0, 0xA0A0A0, 0x707070, 24,
       "<td width=\"24\" bgcolor=\"#E0E0E0\"><img src=\"TCOLOR_24x4:14737632\" transp "
       "width=\"24\" height=\"4\" /></td>"},
      {"bright", 0xFFFFFF, 0xC0C0C0, 0x808080, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    SetColorScheme(c.scheme);
    UpdateKvaPageColors();
    EXPECT_EQ(KvaPaperColor, c.paper);
    EXPECT_EQ(KvaDimColor, c.dim);
    EXPECT_EQ(KvaLineColor, c.line);
    EXPECT_EQ(KvaInkColor, 0u);
    EXPECT_EQ(KvaStripWidth, c.strip_width);
    EXPECT_EQ(KvaStripHtml, c.strip);
  }
}

}  // namespace
}  // namespace orv
