#pragma once

#include <string>

#include "drawing/Colors.h"
#include "foundation/Rect.h"

class QImage;
class QPainter;

namespace orv {

// Renders Svg into Picture scaled to fit, keeping its proportions, centred
// both ways; false when the text is not a usable SVG (nothing drawn).
bool RenderSvgCentred(const std::string& svg, QImage& picture);

// Draws Svg (the SVG text itself, starting with "<") with every fill turned
// into IconColor, scaled to fit and centred in Rect, over Background
// (clDefault: over what the canvas already shows there). Nothing is drawn for
// an empty or unusable text. Returns Rect.
TRect DrawSvgGlyph(const std::string& svg, QPainter& canvas, const TRect& rect, TColor background,
                   TColor iconColor);

}  // namespace orv
