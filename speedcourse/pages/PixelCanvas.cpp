/*
 * Writes pixels straight into the scan lines of a QImage, treating each line as an array of 32-bit
 * QRgb values. CanvasFrame and SpanLine reduce to CanvasBox, which clips its edges once per call,
 * while CanvasLine goes through CanvasPixel and clips pixel by pixel.
 */
#include "speedcourse/pages/PixelCanvas.h"

#include <algorithm>
#include <cstdlib>

namespace orv {

void CanvasPixel(QImage& image, int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgb(Red(color), Green(color), Blue(color));
}

// Bresenham stepping with one error term for both axes; equal end points draw nothing.
void CanvasLine(QImage& image, int x1, int y1, int x2, int y2, TColor color) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  while (x1 != x2 || y1 != y2) {
    CanvasPixel(image, x1, y1, color);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

void CanvasBox(QImage& image, int x1, int y1, int x2, int y2, TColor color) {
  const int left = std::max(x1, 0);
  const int right = std::min(x2, image.width());
  const int top = std::max(y1, 0);
  const int bottom = std::min(y2, image.height());
  const QRgb pixel = qRgb(Red(color), Green(color), Blue(color));
  for (int y = top; y < bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // A box wholly outside the picture can have right below left; the max then makes the fill
    // empty.
    std::fill(row + left, row + std::max(left, right), pixel);
  }
}

void CanvasFrame(QImage& image, int x1, int y1, int x2, int y2, TColor color) {
  // Without this, an empty box would still paint one-pixel strips.
  if (x2 <= x1 || y2 <= y1) return;
  CanvasBox(image, x1, y1, x2, y1 + 1, color);
  CanvasBox(image, x1, y2 - 1, x2, y2, color);
  CanvasBox(image, x1, y1, x1 + 1, y2, color);
  CanvasBox(image, x2 - 1, y1, x2, y2, color);
}

void SpanLine(QImage& image, int x1, int y1, int x2, int y2, TColor color) {
  // CanvasBox excludes its end, so x from 7 to 3 becomes columns 3 up to 8.
  CanvasBox(image, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1,
            color);
}

}  // namespace orv
