#include "drawing/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cstdio>

namespace orv {

namespace {

// The palette role that stands for a system colour index.
QPalette::ColorRole SystemRole(uint32_t index, QPalette::ColorGroup& group) {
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

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

}  // namespace

TColor ColorToRGB(TColor color) {
  bool system = (color & clSystemColor) != 0;
  if (!system && color != clDefault) return color & 0xFFFFFF;
  QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
  QPalette::ColorGroup group;
  QPalette::ColorRole role =
      color == clDefault ? QPalette::Window : SystemRole(color & 0xFF, group);
  if (color == clDefault) group = QPalette::Active;
  QColor c = palette.color(group, role);
  return RGBToColor(c.red(), c.green(), c.blue());
}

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

TColor DarkenColor(TColor color, int percent) {
  percent = std::clamp(percent, 0, 100);
  TColor c = ColorToRGB(color);
  auto ch = [percent](int v) { return MulDiv(v, 100 - percent, 100); };
  return RGBToColor(ch(Red(c)), ch(Green(c)), ch(Blue(c)));
}

TColor LightenColor(TColor color, int percent) {
  percent = std::clamp(percent, 0, 100);
  TColor c = ColorToRGB(color);
  auto ch = [percent](int v) { return v + MulDiv(255 - v, percent, 100); };
  return RGBToColor(ch(Red(c)), ch(Green(c)), ch(Blue(c)));
}

void ColorsNoOp() {}

std::string ColorToHtml(TColor color, bool withHash) {
  char text[8];
  color = ColorToRGB(color);
  std::snprintf(text, sizeof text, "%02X%02X%02X", Red(color), Green(color), Blue(color));
  return (withHash ? "#" : "") + std::string(text);
}

void ColorToColor32(TColor color, TScanColor& c) {
  TColor rgb = (color & clSystemColor) != 0 ? ColorToRGB(color) : color;
  c = TScanColor::Rgba(Red(rgb), Green(rgb), Blue(rgb), 255);
}

TScanColor ColorToColor32(TColor color) {
  TScanColor c;
  ColorToColor32(color, c);
  return c;
}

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

TColor FromQColor(const QColor& color) {
  return RGBToColor(color.red(), color.green(), color.blue());
}

TColor SchemeBackground = 0xFFFFFF;
TColor SchemeText = 0x000000;
int SchemeBackGrey = 255;
int SchemeTextGrey = 0;
int SchemeGreyRange = -255;
std::array<TColor, 6> SchemeGridColors = {0xFFFFFF, 0x000000, 0x000000,
                                          0xFFE8E8, 0xFF0000, 0xFFFFFF};

void ComputeSchemeShades() {
  auto grey = [](TColor c) {
    c = ColorToRGB(c);
    return (Red(c) + Green(c) + Blue(c)) / 3;
  };
  SchemeBackGrey = grey(SchemeBackground);
  SchemeTextGrey = grey(SchemeText);
  SchemeGreyRange = SchemeTextGrey - SchemeBackGrey;
}

TColor SchemeShade(int level) {
  int v = Clamp255(level * SchemeGreyRange / 255 + SchemeBackGrey);
  return RGBToColor(v, v, v);
}

}  // namespace orv
