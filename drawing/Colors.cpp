/*
 * Converts colours between TColor values, Qt colours, TScanColor pixels and HTML text, and derives
 * a full colour scheme from a scheme name. ColorToRGB is the common entry for system and default
 * colours, which it looks up in the Qt palette. SetColorScheme fills the shared Scheme variables
 * in a fixed order: background and text, then the greys between them, then colours that ReadableOn
 * adjusts to their background. The HTML texts are separate copies, so UpdateHtmlColorTexts has to
 * follow each scheme change. The bright scheme is set up during static initialisation.
 */
#include "drawing/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"

namespace orv {

namespace {

// The palette role that stands for a system colour index.
QPalette::ColorRole SystemRole(uint32_t index, QPalette::ColorGroup& group) {
  // Set for every index up front; only the grey text case below switches to the disabled group.
  group = QPalette::Active;
  switch (index) {
    case 7:
    case 8:
      return QPalette::WindowText;  // menu text, window text
    case 9:
      return QPalette::HighlightedText;  // caption text
    case 2:
    case 13:
    case 26:
      return QPalette::Highlight;
    case 14:
      return QPalette::HighlightedText;
    case 15:
    case 4:
    case 30:
      return QPalette::Button;  // face, menu, menu bar
    case 16:
      return QPalette::Mid;  // shadow
    case 17:
      group = QPalette::Disabled;
      return QPalette::Text;  // grey text
    case 18:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;
    case 21:
      return QPalette::Dark;
    case 22:
      return QPalette::Midlight;
    case 23:
      return QPalette::ToolTipText;
    case 24:
      return QPalette::ToolTipBase;
    case 6:
    case 10:
    case 11:
      return QPalette::Mid;  // frames and borders
    default:
      return QPalette::Window;  // 0, 1, 3, 5, 12 and the rest
  }
}

// Keeps computed channels within a byte, since levels and rounding can lead outside 0 to 255.
int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

}  // namespace

// Plain colours return at once, cut to their 24 colour bits, without touching Qt. For a system
// colour the low byte is the index that SystemRole maps.
TColor ColorToRGB(TColor color) {
  bool system = (color & clSystemColor) != 0;
  if (!system && color != clDefault) return color & 0xFFFFFF;
  // Without an application object, as during static initialisation, a default-constructed palette
  // stands in for the application's.
  QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
  QPalette::ColorGroup group;
  QPalette::ColorRole role =
      color == clDefault ? QPalette::Window : SystemRole(color & 0xFF, group);
  // SystemRole is not called for clDefault, so the group has no value until this line; it must be
  // set before the palette is read.
  if (color == clDefault) group = QPalette::Active;
  QColor c = palette.color(group, role);
  return RGBToColor(c.red(), c.green(), c.blue());
}

// The ratio is the share of a: 1 or more gives a, 0 or less gives b. With channels 200 in a and
// 100 in b, a ratio of 0.25 gives 0.75 * 100 + 0.25 * 200 = 125.
TColor BlendColors(TColor a, TColor b, double ratio) {
  a = ColorToRGB(a);
  b = ColorToRGB(b);
  if (ratio <= 0) return b;
  if (ratio >= 1) return a;
  auto channel = [ratio](int ca, int cb) {
    return Clamp255(RoundEven((1 - ratio) * cb + ratio * ca));
  };
  return RGBToColor(channel(Red(a), Red(b)), channel(Green(a), Green(b)),
                    channel(Blue(a), Blue(b)));
}

// Scales each channel towards 0. By 20 percent, 255 becomes 255 * 80 / 100 = 204, which is the
// panel grey of the bright scheme. Percentages outside 0 to 100 are clamped.
TColor DarkenColor(TColor color, int percent) {
  percent = std::clamp(percent, 0, 100);
  TColor c = ColorToRGB(color);
  auto ch = [percent](int v) { return MulDiv(v, 100 - percent, 100); };
  return RGBToColor(ch(Red(c)), ch(Green(c)), ch(Blue(c)));
}

// Moves each channel by a share of its distance to 255, so it cannot overflow: 55 by 50 percent
// becomes 55 + 100 = 155.
TColor LightenColor(TColor color, int percent) {
  percent = std::clamp(percent, 0, 100);
  TColor c = ColorToRGB(color);
  auto ch = [percent](int v) { return v + MulDiv(255 - v, percent, 100); };
  return RGBToColor(ch(Red(c)), ch(Green(c)), ch(Blue(c)));
}

void ColorsNoOp() {}

std::string ColorToHtml(TColor color, bool withHash) {
  // Six hex digits and the terminating zero fit; the "#" is added later, outside the buffer.
  char text[8];
  color = ColorToRGB(color);
  std::snprintf(text, sizeof text, "%02X%02X%02X", Red(color), Green(color), Blue(color));
  return (withHash ? "#" : "") + std::string(text);
}

// Only colours with the system flag go through the palette lookup. The result is always opaque.
void ColorToColor32(TColor color, TScanColor& c) {
  TColor rgb = (color & clSystemColor) != 0 ? ColorToRGB(color) : color;
  c = TScanColor::Rgba(Red(rgb), Green(rgb), Blue(rgb), 255);
}

TScanColor ColorToColor32(TColor color) {
  TScanColor c;
  ColorToColor32(color, c);
  return c;
}

// Takes the four bytes as they lie, lowest first, in the blue, green, red, alpha order of
// TScanColor: 0x80102030 gives blue 0x30, green 0x20, red 0x10 and alpha 0x80. A value with a zero
// top byte therefore becomes fully transparent; RgbToColor32 is the variant that ignores that
// byte.
void ColorToColor32Raw(uint32_t color, TScanColor& c) {
  c = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24)};
}

void ColorToPaintColor(uint32_t color, TScanColor& c) {
  ColorToColor32Raw(color, c);
}

QColor ToQColor(TColor color) {
  TColor c = ColorToRGB(color);
  return QColor(Red(c), Green(c), Blue(c));
}

// The alpha of the Qt colour is dropped. A system colour sent through ToQColor and back returns as
// the plain colour it had at that moment.
TColor FromQColor(const QColor& color) {
  return RGBToColor(color.red(), color.green(), color.blue());
}

void SplitRgb(TColor color, int& r, int& g, int& b) {
  color = ColorToRGB(color);
  r = Red(color);
  g = Green(color);
  b = Blue(color);
}

// Here x is the share of black: 0 keeps the colour, 1 gives black, and a channel of 200 with x =
// 0.25 becomes 150. Expects a plain colour, because unlike DarkenColor it does not resolve system
// colours.
TColor FadeColor(TColor color, double x) {
  x = std::clamp(x, 0.0, 1.0);
  auto ch = [x](int v) { return Clamp255(RoundEven((1 - x) * v)); };
  return RGBToColor(ch(Red(color)), ch(Green(color)), ch(Blue(color)));
}

void RgbToColor32(uint32_t v, TScanColor& c) {
  c = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
}

// v is passed by value, so a caller may give the same variable as source and result.
void ColorWithAlpha(uint8_t alpha, TScanColor& c, TScanColor v) {
  c = v;
  c.a = alpha;
}

// Alpha stays as it is, and fractions are cut off: 30 percent leaves 70, so 200 becomes 140 and 33
// becomes 23. A negative percentage changes nothing.
void DarkenColor32(int percent, TScanColor& c, TScanColor q) {
  const int f = std::clamp(100 - percent, 0, 100);
  c = {uint8_t(q.b * f / 100), uint8_t(q.g * f / 100), uint8_t(q.r * f / 100), q.a};
}

bool SameColor32(TScanColor p, TScanColor q) {
  return p == q;
}

// Accepts "#" with exactly eight hex digits, or one of the names below in any letter case.
// Everything else gives white, including a six-digit "#" form; only a wrong digit in the
// nine-character form is logged.
void StringToColor32(const std::string& text, TScanColor& c) {
  const TScanColor white = TScanColor::Rgba(255, 255, 255);
  if (text.size() == 9 && text[0] == '#') {
    for (int i = 0; i < 4; ++i) {
      const char hi = text[1 + 2 * i];
      const char lo = text[2 + 2 * i];
      if (!IsHexDigit(hi) || !IsHexDigit(lo)) {
        // Earlier pairs may already be stored, as with "#12G45678", where the second pair fails.
        // Setting the whole colour avoids returning a half-read one.
        c = white;
        LogException("StringToColor32 " + text);
        return;
      }
      c[i] = uint8_t(HexDigitValue(hi) * 16 + HexDigitValue(lo));
    }
    return;
  }
  std::string name = text;
  // The cast matters: std::toupper is undefined for negative values, which plain char can hold for
  // non-ASCII bytes.
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  struct Named {
    const char* name;
    TScanColor color;
  };
  static const Named kNames[] = {
      {"WHITE", TScanColor::Rgba(255, 255, 255)}, {"RED", TScanColor::Rgba(255, 0, 0)},
      {"GREEN", TScanColor::Rgba(0, 128, 0)},     {"LIME", TScanColor::Rgba(0, 255, 0)},
      {"YELLOW", TScanColor::Rgba(255, 255, 0)},  {"BLACK", TScanColor::Rgba(0, 0, 0)},
      {"BLUE", TScanColor::Rgba(0, 0, 255)}};
  c = white;
  for (const Named& n : kNames) {
    if (name == n.name) c = n.color;
  }
}

TScanColor StringToColor32(const std::string& text) {
  TScanColor c;
  StringToColor32(text, c);
  return c;
}

// The starting values from here to SchemeGridColors are replaced when the initialiser at the end
// of the file runs SetColorScheme. To change how a scheme looks, edit that function.
std::string SchemeName = "bright";
TColor SchemeBackground = 0xFFFFFF;
TColor SchemeText = 0x000000;
TColor SchemePanelBackground = 0xCCCCCC;
TColor SchemePanelText = 0x000000;
TColor SchemeButtonText = 0x000000;
TColor SchemeButtonBackground = 0xFFFFFF;
TColor SchemeLight = 0x404040;
TColor SchemeMid = 0x7F7F7F;
TColor SchemeLink = 0xFF0000;
TColor SchemeHover = 0x0000FF;
std::array<TColor, 18> SchemeShades{};
int SchemeBackGrey = 255;
int SchemeTextGrey = 0;
// Signed distance from the background grey to the text grey: -255 for black on white, positive
// when the text is the lighter one.
int SchemeGreyRange = -255;
// Order, as SchemeTextPairs reads it: list background, list text, selected row text, selected row
// background, marked row background, marked row text.
std::array<TColor, 6> SchemeGridColors = {0xFFFFFF, 0x000000, 0x000000,
                                          0xFFE8E8, 0xFF0000, 0xFFFFFF};

// Empty until UpdateHtmlColorTexts first runs.
std::string HtmlTextColor;
std::string HtmlBackColor;
std::string HtmlLinkColor;
std::string HtmlHoverColor;
std::string HtmlActiveColor;
std::string HtmlShade96Color;
std::string HtmlShade208Color;

namespace {

// Page and course headings: the scheme's green, made readable on its background.
TColor heading_color = 0x008000;
std::string html_heading_color;

}  // namespace

const std::string& HtmlHeadingColor() {
  return html_heading_color;
}

void ComputeSchemeShades() {
  auto grey = [](TColor c) {
    c = ColorToRGB(c);
    return (Red(c) + Green(c) + Blue(c)) / 3;
  };
  // The three grey values must be set before the loop, because SchemeShade reads them.
  SchemeBackGrey = grey(SchemeBackground);
  SchemeTextGrey = grey(SchemeText);
  SchemeGreyRange = SchemeTextGrey - SchemeBackGrey;
  for (size_t i = 0; i < SchemeShades.size(); ++i) {
    // Entries 1 to 14 go in steps of 16 up to 224, then 15 to 17 in steps of 8: 232, 240, 248.
    // Entry 0 uses 16, the same level as entry 1.
    int level = i == 0 ? 16 : i <= 14 ? int(i) * 16 : 224 + (int(i) - 14) * 8;
    SchemeShades[i] = SchemeShade(level);
  }
}

// Level 0 is the background grey and 255 the text grey, so one level suits both schemes. Level 128
// gives -128 + 255 = 127 in the bright scheme and 128 * 191 / 255 + 64 = 159 in the dark one.
TColor SchemeShade(int level) {
  int v = Clamp255(level * SchemeGreyRange / 255 + SchemeBackGrey);
  return RGBToColor(v, v, v);
}

// Any name except "dark" gets the bright colours, while SchemeName keeps the name as given. Once
// the program is closing, the call changes nothing.
void SetColorScheme(const std::string& name) {
  if (IsAppClosing()) return;
  const bool dark = name == "dark";
  SchemeName = name;
  SchemeBackground = dark ? 0x404040 : 0xFFFFFF;
  SchemeText = dark ? 0xFFFFFF : 0x000000;
  SchemeButtonText = SchemeText;
  SchemeButtonBackground = SchemeBackground;
  // Needs the background and text set above, and has to precede the SchemeShade calls below, which
  // would otherwise use the greys of the previous scheme.
  ComputeSchemeShades();
  SchemeLight = SchemeShade(192);
  SchemeMid = SchemeShade(128);
  // Links, hover and headings keep their hues, lightened or darkened as far as
  // the background needs for the text to stay readable.
  SchemeLink = ReadableOn(dark ? 0x6060FF : 0xFF0000, SchemeBackground);
  SchemeHover = ReadableOn(0x0000FF, SchemeBackground);
  heading_color = ReadableOn(0x008000, SchemeBackground);
  const TColor selected_background = dark ? 0xD00000 : 0xFFE8E8;
  SchemePanelBackground =
      dark ? LightenColor(SchemeBackground, 60) : DarkenColor(SchemeBackground, 20);
  // Measured against the panel background, so that has to be computed first.
  SchemePanelText = ReadableOn(SchemeText, SchemePanelBackground);
  SchemeGridColors = {SchemeBackground,    SchemeText, SchemeText,
                      selected_background, 0xFF0000,   0xFFFFFF};
}

// Judged by the grey of the actual background, not by the scheme name: 64 counts as dark, 255 does
// not.
bool IsDarkScheme() {
  return SchemeBackGrey < 128;
}

// Copies the current colours into text. The active link shares the colour of the normal link.
void UpdateHtmlColorTexts() {
  HtmlTextColor = ColorToHtml(SchemeText, true);
  HtmlBackColor = ColorToHtml(SchemeBackground, true);
  HtmlLinkColor = ColorToHtml(SchemeLink, true);
  HtmlHoverColor = ColorToHtml(SchemeHover, true);
  HtmlActiveColor = ColorToHtml(SchemeLink, true);
  HtmlShade96Color = ColorToHtml(SchemeShade(96), true);
  HtmlShade208Color = ColorToHtml(SchemeShade(208), true);
  html_heading_color = ColorToHtml(heading_color, true);
}

// Undoes the sRGB curve for each channel, then weights them by how bright they look, green most
// and blue least. The weights add up to 1, so black gives 0 and white gives 1.
double RelativeLuminance(TColor color) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  color = ColorToRGB(color);
  return 0.2126 * linear(Red(color)) + 0.7152 * linear(Green(color)) +
         0.0722 * linear(Blue(color));
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for black and white; the added 0.05 also keeps the divisor above zero.
double ContrastRatio(TColor a, TColor b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns the text colour itself if its contrast is enough. Otherwise it moves towards black or
// white, whichever contrasts more with the background, and stops at the first colour that passes,
// so the hue changes as little as the steps allow.
TColor ReadableOn(TColor text, TColor background, double minimum) {
  text = ColorToRGB(text);
  if (ContrastRatio(text, background) >= minimum) return text;
  const TColor target =
      ContrastRatio(clBlack, background) >= ContrastRatio(clWhite, background) ? clBlack : clWhite;
  for (int step = 1; step <= 20; ++step) {
    // Steps of 5 percent: step 3 mixes 15 percent of the target into 85 percent of the text
    // colour.
    const TColor moved = BlendColors(target, text, step / 20.0);
    if (ContrastRatio(moved, background) >= minimum) return moved;
  }
  // Reached only when even pure black or white stays below the minimum; it is then the best
  // contrast available.
  return target;
}

// Each entry is a name, the text colour and the background it is shown on. The values are copied
// at the call, so a list taken before a scheme change still describes the old scheme.
std::vector<TSchemeTextPair> SchemeTextPairs() {
  return {
      {"text", SchemeText, SchemeBackground},
      {"link", SchemeLink, SchemeBackground},
      {"hover", SchemeHover, SchemeBackground},
      {"heading", heading_color, SchemeBackground},
      {"panel", SchemePanelText, SchemePanelBackground},
      {"button", SchemeButtonText, SchemeButtonBackground},
      {"list", SchemeGridColors[1], SchemeGridColors[0]},
      {"selected row", SchemeGridColors[2], SchemeGridColors[3]},
      {"marked row", SchemeGridColors[5], SchemeGridColors[4]},
  };
}

// A fixed table that does not follow the current scheme. An index outside 0 to 5 uses entry 0.
void ControlSchemeColors(int index, TColor& background, TColor& text) {
  static constexpr TColor kBack[6] = {0xFFFFFF, 0x303030, 0xDCF5F5, 0x303030, 0x303030, 0x303030};
  static constexpr TColor kText[6] = {0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xDCF5F5, 0x000000};
  if (index < 0 || index > 5) index = 0;
  background = kBack[index];
  text = kText[index];
}

namespace {

// The bright scheme and its colour texts from the start.
const bool kSchemeReady = [] {
  // Variables of one file are initialised from top to bottom, so this has to stay below the ones
  // it fills; otherwise their own initialisers could run later and overwrite the result. The HTML
  // texts come second because they read the colours just set.
  SetColorScheme("bright");
  UpdateHtmlColorTexts();
  return true;
}();

}  // namespace

}  // namespace orv
