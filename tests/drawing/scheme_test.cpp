/*
 * Checks the colour schemes and the colour arithmetic beneath them. SetColorScheme fills global
 * scheme colours from a name, and UpdateHtmlColorTexts turns them into HTML texts, so tests call
 * the two in that order. The rest covers contrast, rounding and the parsing of colour texts. Byte
 * order needs care: TColor keeps red in its lowest byte, while HTML texts put red first.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <string>

#include "drawing/Colors.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The scheme is global, so each test puts the bright one back, HTML texts included; otherwise the
// outcome of later tests would depend on their order.
class SchemeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetColorScheme("bright");
    UpdateHtmlColorTexts();
  }
};

TEST_F(SchemeTest, OnlyTheExactNameDarkGivesTheDarkScheme) {
  struct Case {
    const char* name;
    TColor background;
    TColor text;
    TColor link;
    TColor hover;
    TColor selected;
    bool dark;
  };
  // Links and hover keep their hues, lightened or darkened until they read.
  const Case cases[] = {{"dark", 0x404040, 0xFFFFFF, 0x8888FF, 0x8C8CFF, 0xD00000, true},
                        {"Dark", 0xFFFFFF, 0x000000, 0xFF0000, 0x0000E6, 0xFFE8E8, false},
                        {"bright", 0xFFFFFF, 0x000000, 0xFF0000, 0x0000E6, 0xFFE8E8, false},
                        {"", 0xFFFFFF, 0x000000, 0xFF0000, 0x0000E6, 0xFFE8E8, false}};
  for (const Case& c : cases) {
    SetColorScheme(c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SchemeName, c.name);
    EXPECT_EQ(SchemeBackground, c.background);
    EXPECT_EQ(SchemeText, c.text);
    EXPECT_EQ(SchemeLink, c.link);
    EXPECT_EQ(SchemeHover, c.hover);
    EXPECT_EQ(SchemeGridColors[3], c.selected);
    EXPECT_EQ(SchemeGridColors[4], 0xFF0000u);
    EXPECT_EQ(IsDarkScheme(), c.dark);
  }
}

TEST_F(SchemeTest, ShadesRunFromBackgroundToText) {
  struct Case {
    const char* scheme;
    int level;
    TColor shade;
  };
  // Level 0 is the background and 255 the text, and higher levels count as 255. Fractions are cut
  // off: in the dark scheme level 128 gives 64 + 191 * 128 / 255 = 159.87, which becomes 0x9F.
  const Case cases[] = {{"bright", 0, 0xFFFFFF},   {"bright", 128, 0x7F7F7F},
                        {"bright", 255, 0x000000}, {"dark", 0, 0x404040},
                        {"dark", 128, 0x9F9F9F},   {"dark", 255, 0xFFFFFF},
                        {"bright", 400, 0x000000}};
  for (const Case& c : cases) {
    SetColorScheme(c.scheme);
    EXPECT_EQ(SchemeShade(c.level), c.shade) << c.scheme << " " << c.level;
  }
  SetColorScheme("bright");
  // The table is not simply 16 times the index. That holds for 7 and 11, with 112 and 176, but
  // entry 0 uses level 16 and entry 17 uses 248.
  EXPECT_EQ(SchemeShades[0], SchemeShade(16));
  EXPECT_EQ(SchemeShades[7], SchemeShade(112));
  EXPECT_EQ(SchemeShades[11], SchemeShade(176));
  EXPECT_EQ(SchemeShades[17], SchemeShade(248));
  EXPECT_EQ(SchemePanelBackground, DarkenColor(0xFFFFFF, 20));
  SetColorScheme("dark");
  EXPECT_EQ(SchemePanelBackground, LightenColor(0x404040, 60));
  // The HTML texts are refreshed by this call before they are read. The link 0x8888FF turns into
  // #FF8888 because the bytes swap ends.
  UpdateHtmlColorTexts();
  EXPECT_EQ(HtmlBackColor, "#404040");
  EXPECT_EQ(HtmlTextColor, "#FFFFFF");
  EXPECT_EQ(HtmlLinkColor, "#FF8888");
  EXPECT_EQ(HtmlHeadingColor(), "#80C080");
}

TEST_F(SchemeTest, EveryTextColourPairReadsInBothSchemes) {
  for (const char* scheme : {"bright", "dark"}) {
    SetColorScheme(scheme);
    const std::vector<TSchemeTextPair> pairs = SchemeTextPairs();
    // Guards the loop below, which would pass without checking anything if the list came back
    // empty.
    EXPECT_GE(pairs.size(), 9u);
    for (const TSchemeTextPair& pair : pairs) {
      EXPECT_GE(ContrastRatio(pair.text, pair.background), kMinTextContrast)
          << scheme << " " << pair.what << ": " << ColorToHtml(pair.text, true) << " on "
          << ColorToHtml(pair.background, true);
    }
  }
}

TEST(ColourArithmetic, ContrastFollowsLuminanceAndReadableTextMovesOnlyAsFarAsNeeded) {
  // 21 is the largest ratio there is, (1 + 0.05) / (0 + 0.05), and equal colours give 1. The order
  // of the two arguments makes no difference.
  EXPECT_DOUBLE_EQ(ContrastRatio(clBlack, clWhite), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(0x123456, 0x123456), 1.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(0x008000, clWhite), ContrastRatio(clWhite, 0x008000));
  EXPECT_NEAR(ContrastRatio(0x008000, clWhite), 5.14, 0.01);
  struct Case {
    TColor text;
    TColor background;
    bool kept;
  };
  const Case cases[] = {
      {0x008000, 0xFFFFFF, true},   // green on white reads already
      {0x008000, 0x404040, false},  // dark green on dark grey: lightened
      {0x0000FF, 0xFFFFFF, false},  // red on white: darkened
      {0xFF8080, 0xFFFFFF, false},  // lilac on white
      {0xFF8080, 0xFF0000, false},  // lilac on blue
      {0x00FF00, 0x00C000, false},  // green on green
      {0x808080, 0x808080, false},  // grey on the same grey
  };
  for (const Case& c : cases) {
    const TColor readable = ReadableOn(c.text, c.background);
    EXPECT_GE(ContrastRatio(readable, c.background), kMinTextContrast) << std::hex << c.text;
    // This works both ways: a colour that already reads must come back unchanged, and one that
    // does not must really change.
    EXPECT_EQ(readable == c.text, c.kept) << std::hex << c.text;
  }
  // Darkened red stays a red.
  const TColor red = ReadableOn(0x0000FF, 0xFFFFFF);
  EXPECT_GT(Red(red), 100);
  EXPECT_EQ(Green(red), Blue(red));
}

TEST(ColourArithmetic, ChannelsRoundAsStated) {
  EXPECT_EQ(ColorToHtml(0x0000FF, true), "#FF0000");
  EXPECT_EQ(ColorToHtml(0x0000FF, false), "FF0000");
  EXPECT_EQ(BlendColors(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 to even
  EXPECT_EQ(BlendColors(0x000000, 0x010101, 0.5), 0x000000u);  // 0.5 to even
  // The weight belongs to the first colour: 0 gives the second one, and 1.5 is cut to 1 and gives
  // the first.
  EXPECT_EQ(BlendColors(0x123456, 0x654321, 0), 0x654321u);
  EXPECT_EQ(BlendColors(0x123456, 0x654321, 1.5), 0x123456u);
  EXPECT_EQ(DarkenColor(0x010101, 50), 0x010101u);  // halves up
  EXPECT_EQ(DarkenColor(0xFFFFFF, 150), 0x000000u);
  EXPECT_EQ(LightenColor(0x000000, 50), 0x808080u);
  // Half of 255 is 127.5, which rounds to 0x80. A negative amount leaves the colour as it is.
  EXPECT_EQ(FadeColor(0x0000FF, 0.5), 0x000080u);
  EXPECT_EQ(FadeColor(0x0000FF, -1), 0x0000FFu);
}

TEST(ColourArithmetic, ThirtyTwoBitColoursKeepTheirByteOrder) {
  TScanColor c;
  // Here the number is read with red in the highest of its three bytes, the reverse of TColor, and
  // opacity is set to 255. The raw variant takes the opacity from the top byte.
  RgbToColor32(0x112233, c);
  EXPECT_EQ(c, TScanColor::Rgba(0x11, 0x22, 0x33, 255));
  ColorToColor32Raw(0x80112233, c);
  EXPECT_EQ(c.a, 0x80);
  EXPECT_EQ(c.b, 0x33);
  TScanColor d;
  ColorWithAlpha(7, d, c);
  EXPECT_EQ(d.a, 7);
  EXPECT_EQ(d.r, c.r);
  // This one cuts fractions off, 100.5 to 100 and 1.5 to 1, where DarkenColor rounds halves up.
  // Opacity stays at 99.
  DarkenColor32(50, d, TScanColor::Rgba(201, 100, 3, 99));
  EXPECT_EQ(d, TScanColor::Rgba(100, 50, 1, 99));
  EXPECT_TRUE(SameColor32(c, c));
  EXPECT_FALSE(SameColor32(c, d));
}

TEST(ColourArithmetic, StringToColor32ReadsHashTextsAndNames) {
  const fs::path folder = test::TestHome() / "scheme_logs";
  fs::remove_all(folder);  // the log of this run only
  fs::create_directories(folder);
  QObject owner;
  StartDebugMonitor(&owner, (folder / "debug_logs.txt").string(),
                    (folder / "debug_watches.txt").string());
  const TScanColor white = TScanColor::Rgba(255, 255, 255);
  struct Case {
    const char* text;
    TScanColor color;
  };
  // Braces list the channels as blue, green, red and opacity, while Rgba takes red first. A text
  // that is too short or a name that is not known gives white.
  const Case cases[] = {{"#FF000080", {255, 0, 0, 128}},  // blue, green, red, opacity
                        {"#ab", white},
                        {"red", TScanColor::Rgba(255, 0, 0)},
                        {"Green", TScanColor::Rgba(0, 128, 0)},
                        {"LIME", TScanColor::Rgba(0, 255, 0)},
                        {"black", TScanColor::Rgba(0, 0, 0)},
                        {"purple", white}};
  for (const Case& c : cases) EXPECT_EQ(StringToColor32(c.text), c.color) << c.text;
  // This must run before the bad text below. White is the answer to each unreadable text, so only
  // the log shows that wrong hex digits are reported while "#ab" and "purple" pass silently.
  EXPECT_EQ(LoadFileText((folder / "debug_logs.txt").string()).find("StringToColor32"),
            std::string::npos);
  EXPECT_EQ(StringToColor32("#GG000000"), white);
  const std::string log = LoadFileText((folder / "debug_logs.txt").string());
  EXPECT_NE(log.find("StringToColor32 #GG000000"), std::string::npos) << log;
}

TEST(ColourArithmetic, ControlSchemesGiveTheirColours) {
  // Both start at 0, which none of the expected values equals, so a call that wrote nothing would
  // fail.
  TColor back = 0;
  TColor text = 0;
  ControlSchemeColors(4, back, text);
  EXPECT_EQ(back, 0x303030u);
  EXPECT_EQ(text, 0xDCF5F5u);
  ControlSchemeColors(9, back, text);
  EXPECT_EQ(back, 0xFFFFFFu);
  EXPECT_STREQ(kColorSchemeCodes[int(TColorScheme::csBeigeOnBlack)], "eb");
}

}  // namespace
}  // namespace orv
