#pragma once

#include <QColor>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/ScanTypes.h"

namespace orv {

// A colour value $00BBGGRR (red in the lowest byte). clDefault is the default
// colour of the context, clNone transparent, and $80000000 plus an index a
// system colour resolved through the application palette.
using TColor = uint32_t;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = 0x80000000;
// System colour indexes (added to clSystemColor).
inline constexpr TColor clWindow = clSystemColor + 5;
inline constexpr TColor clWindowText = clSystemColor + 8;
inline constexpr TColor clHighlight = clSystemColor + 13;
inline constexpr TColor clHighlightText = clSystemColor + 14;
inline constexpr TColor clBtnFace = clSystemColor + 15;
inline constexpr TColor clBtnText = clSystemColor + 18;

constexpr TColor RGBToColor(int r, int g, int b) {
  return TColor(uint8_t(r)) | TColor(uint8_t(g)) << 8 | TColor(uint8_t(b)) << 16;
}
constexpr int Red(TColor c) {
  return int(c & 0xFF);
}
constexpr int Green(TColor c) {
  return int((c >> 8) & 0xFF);
}
constexpr int Blue(TColor c) {
  return int((c >> 16) & 0xFF);
}

// System colours (and clDefault) become their current plain red, green and
// blue value; any other colour keeps its low three bytes.
TColor ColorToRGB(TColor color);

// Ratio <= 0 gives B, >= 1 gives A; otherwise each channel is
// (1 - Ratio) * B + Ratio * A, rounded half to even.
TColor BlendColors(TColor a, TColor b, double ratio);
TColor DarkenColor(TColor color, int percent);
TColor LightenColor(TColor color, int percent);
void ColorsNoOp();
// "RRGGBB", with "#" in front when WithHash.
std::string ColorToHtml(TColor color, bool withHash);
// The colour as a surface colour of opacity 255.
void ColorToColor32(TColor color, TScanColor& c);
TScanColor ColorToColor32(TColor color);
// The four bytes of a 32-bit colour value unchanged, low byte first.
void ColorToColor32Raw(uint32_t color, TScanColor& c);
void ColorToPaintColor(uint32_t color, TScanColor& c);
// The colour (system colours resolved) as an opaque QColor.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Channels of a colour (system colours resolved).
void SplitRgb(TColor color, int& r, int& g, int& b);
// X limited to 0..1; each channel of the raw value becomes (1 - X) * channel,
// rounded. System colours are not resolved.
TColor FadeColor(TColor color, double x);
// The three low bytes of V as bytes 0, 1, 2 ($RRGGBB gives red RR, green GG,
// blue BB) and opacity 255.
void RgbToColor32(uint32_t v, TScanColor& c);
// V with its opacity byte replaced by Alpha.
void ColorWithAlpha(uint8_t alpha, TScanColor& c, TScanColor v);
// Q with blue, green and red scaled by (100 - Percent) / 100 (Percent limited to
// 0..100, truncating); the opacity is kept.
void DarkenColor32(int percent, TScanColor& c, TScanColor q);
bool SameColor32(TScanColor p, TScanColor q);
// "#" and four hexadecimal pairs give blue, green, red and opacity in that
// order; a malformed pair gives opaque white and an exception log line. Any
// other text is a colour name (WHITE, RED, GREEN, LIME, YELLOW, BLACK, BLUE,
// any case); an unknown name gives opaque white.
void StringToColor32(const std::string& text, TScanColor& c);
TScanColor StringToColor32(const std::string& text);

// The colour scheme every drawn control reads when it paints. They hold the
// bright scheme until SetColorScheme chooses another one.
extern std::string SchemeName;
extern TColor SchemeBackground;
extern TColor SchemeText;
extern TColor SchemePanelBackground;
extern TColor SchemePanelText;
extern TColor SchemeButtonText;
extern TColor SchemeButtonBackground;
extern TColor SchemeLight;
extern TColor SchemeMid;
extern TColor SchemeLink;
extern TColor SchemeHover;
// Greys between background and text at the levels 16, 16, 32, 48, ..., 224,
// 232, 240, 248.
extern std::array<TColor, 18> SchemeShades;
// The means of red, green and blue of the background and the text, and their
// difference (text minus background).
extern int SchemeBackGrey;
extern int SchemeTextGrey;
extern int SchemeGreyRange;
// Background, text, selected text, selected background, marked background,
// marked text of item lists.
extern std::array<TColor, 6> SchemeGridColors;
// Recomputes SchemeBackGrey, SchemeTextGrey, SchemeGreyRange and SchemeShades.
void ComputeSchemeShades();
// The grey Level/255 of the way from the background's grey to the text's:
// Level * SchemeGreyRange div 255 + SchemeBackGrey, limited to 0..255.
TColor SchemeShade(int level);
// "dark" (exactly) gives white on dark grey, any other name the bright
// scheme. Nothing while the application closes.
void SetColorScheme(const std::string& name);
// The background's grey is below 128.
bool IsDarkScheme();

// The scheme's colours as "#RRGGBB", refreshed by UpdateHtmlColorTexts.
extern std::string HtmlTextColor;
extern std::string HtmlBackColor;
extern std::string HtmlLinkColor;
extern std::string HtmlHoverColor;
extern std::string HtmlActiveColor;
extern std::string HtmlShade96Color;
extern std::string HtmlShade208Color;
void UpdateHtmlColorTexts();
// The colour of page and course headings, readable on the scheme's background.
const std::string& HtmlHeadingColor();

// Readability of text: the relative luminance of a colour (0 black .. 1
// white), the contrast ratio of two colours (1 .. 21), and Text moved toward
// black or white, whichever the background leaves more room for, just far
// enough to reach Minimum against Background (Text itself when it does).
double RelativeLuminance(TColor color);
double ContrastRatio(TColor a, TColor b);
TColor ReadableOn(TColor text, TColor background, double minimum = 4.5);
// The least contrast every text of the program keeps against its background.
inline constexpr double kMinTextContrast = 4.5;

struct TSchemeTextPair {
  const char* what;
  TColor text;
  TColor background;
};
// Every text and background colour pair of the current scheme that pages and
// drawn controls paint text with.
std::vector<TSchemeTextPair> SchemeTextPairs();

// The control scheme a user chooses; the codes are stored in the settings.
enum class TColorScheme {
  csBlackOnWhite,
  csBlackOnGray,
  csBlackOnBeige,
  csWhiteOnBlack,
  csBeigeOnBlack,
  csCustom
};
inline constexpr std::array<const char*, 6> kColorSchemeCodes = {"bw", "bg", "be",
                                                                 "wb", "eb", "cu"};
// Background and text of the controls of a scheme index (0..5; others give 0).
void ControlSchemeColors(int index, TColor& background, TColor& text);

}  // namespace orv
