#pragma once

#include <QImage>

#include "drawing/Colors.h"

namespace orv {

// Pixel drawing on a 32-bit picture by the rules the course's pictures are
// laid out with: a line draws its start pixel and not its end pixel, a box
// from (x1, y1) to (x2, y2) covers the columns x1 .. x2 - 1 and the rows
// y1 .. y2 - 1. Whatever falls outside the picture is left out.

void CanvasPixel(QImage& image, int x, int y, TColor color);
void CanvasLine(QImage& image, int x1, int y1, int x2, int y2, TColor color);
void CanvasBox(QImage& image, int x1, int y1, int x2, int y2, TColor color);
// The border pixels of the box (x1, y1)-(x2, y2).
void CanvasFrame(QImage& image, int x1, int y1, int x2, int y2, TColor color);
// A horizontal or vertical line that includes both of its end points.
void SpanLine(QImage& image, int x1, int y1, int x2, int y2, TColor color);

}  // namespace orv
