#pragma once

#include <QSize>
#include <QString>
#include <string>

#include "drawing/Colors.h"
#include "drawing/ScanTypes.h"

class QImage;
class QPainter;

namespace orv {

class TCompressedImageList;

// A filled triangle inside Rect pointing up (anchor 0 or 12), down (6),
// right (3) or left (9), with the painter's pen and brush; every x is moved by
// Offset. Other anchors draw nothing.
void DrawArrowMark(QPainter& canvas, const TRect& rect, TClockAnchor anchor, int offset);

// The size of Text in the painter's font on its device.
QSize MeasureTextW(QPainter& canvas, const QString& text);

// Draws Text placed by Anchor around (X, Y), on the brush colour unless the
// brush is Qt::NoBrush, and returns its rectangle; an empty text draws nothing
// and gives (X, Y, X, Y).
TRect TextOutAnchored(QPainter& canvas, int x, int y, const QString& text, TClockAnchor anchor);

// Saves Picture as a PNG file (through a temporary file); false on failure.
bool SaveAsPng(const QImage& picture, const std::string& fileName);

// Svg with the values of its fill attributes replaced by Color ("#RRGGBB").
// "none" and "url(...)" fills, and values shorter than 3 or longer than 29
// characters, stay as they are.
std::string RecolorSvg(const std::string& svg, TColor color);

// The corners of the line P1-P2 widened to Width: A and B at P1 on either
// side, C at P2 on B's side, D at P2 on A's side.
void ThickLineCorners(TPoint p1, TPoint p2, int width, TPoint& a, TPoint& b, TPoint& c, TPoint& d);

// Draws picture Index of Images scaled into Rect, with FromColor pixels
// turned into ToColor and every pixel tinted towards TintColor by Strength
// (0..255).
void DrawTintedImage(QPainter& canvas, const TRect& rect, TColor fromColor, TColor toColor,
                     TColor tintColor, int strength, const TCompressedImageList& images, int index);

}  // namespace orv
