/*
 * Stateless drawing helpers that work on a caller's QPainter, on a picture or on plain values.
 * Text is measured with the canvas's own font and metrics, then shifted by its clock anchor,
 * clipped and drawn, so font, pen and brush must be set on the canvas beforehand. Tinting draws a
 * list image into an off-screen picture, changes its pixels there and only then scales it onto the
 * canvas. The SVG and line helpers return their results and draw nothing.
 */
#include "drawing/PictureHelpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "drawing/CompressedImageList.h"

namespace orv {

// The tip points towards the clock hour: 0 or 12 up, 3 right, 6 down, 9 left. Other anchors draw
// nothing, and d shifts the triangle sideways only.
void DrawArrowMark(QPainter& canvas, const TRect& r, TClockAnchor anchor, int d) {
  const int w = r.Width(), h = r.Height();
  QPolygon p;
  switch (anchor) {
    case 0:
    case 12:
      p << QPoint(r.left + d, r.bottom) << QPoint(r.right + d, r.bottom)
        << QPoint(r.left + w / 2 + d, r.top);
      break;
    case 6:
      p << QPoint(r.left + d, r.top) << QPoint(r.right + d, r.top)
        << QPoint(r.left + w / 2 + d, r.bottom);
      break;
    case 3:
      p << QPoint(r.left + d, r.top) << QPoint(r.right + d, r.top + h / 2)
        << QPoint(r.left + d, r.bottom);
      break;
    case 9:
      p << QPoint(r.right + d, r.top) << QPoint(r.right + d, r.bottom)
        << QPoint(r.left + d, r.top + h / 2);
      break;
    default:
      return;
  }
  canvas.drawPolygon(p);
}

QSize MeasureTextW(QPainter& canvas, const QString& text) {
  if (text.isEmpty()) return {0, 0};
  QFontMetrics metrics(canvas.font(), canvas.device());
  return {metrics.horizontalAdvance(text), metrics.height()};
}

TRect TextOutAnchored(QPainter& canvas, int x, int y, const QString& text, TClockAnchor anchor) {
  // Empty text gives a zero-size rectangle at the unshifted point.
  if (text.isEmpty()) return {x, y, x, y};
  QSize size = MeasureTextW(canvas, text);
  const int w = size.width(), h = size.height();
  TPoint shift = AnchorShift(anchor, w, h, true);
  x += shift.x;
  y += shift.y;
  TRect rect{x, y, x + w + 1, y + h};
  QRect box(rect.left, rect.top, rect.Width(), rect.Height());
  canvas.save();
  // An existing clip is narrowed rather than replaced, so text can't spill outside the region the
  // caller has set.
  if (canvas.hasClipping()) {
    canvas.setClipRect(box, Qt::IntersectClip);
  } else {
    canvas.setClipRect(box);
  }
  if (canvas.brush().style() != Qt::NoBrush) canvas.fillRect(box, canvas.brush().color());
  QFontMetrics metrics(canvas.font(), canvas.device());
  // drawText takes the baseline, so the ascent is added to the top edge y.
  canvas.drawText(x, y + metrics.ascent(), text);
  canvas.restore();
  return rect;
}

bool SaveAsPng(const QImage& picture, const std::string& fileName) {
  if (picture.isNull()) return false;
  // QSaveFile writes to a temporary file until commit, so a failed save leaves an existing file
  // untouched.
  QSaveFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!picture.save(&file, "PNG")) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::string RecolorSvg(const std::string& svg, TColor color) {
  const std::string c = ColorToHtml(color, true);
  const std::string key = " fill=\"";
  std::string out = svg;
  size_t pos = 0;
  while ((pos = out.find(key, pos)) != std::string::npos) {
    size_t start = pos + key.size();
    size_t end = out.find('"', start);
    if (end == std::string::npos) break;
    std::string value = out.substr(start, end - start);
    size_t len = value.size();
    // "none", url(...) references and values shorter than 3 or longer than 29 characters keep
    // their fill; "red", with 3, is replaced.
    bool keep = value == "none" || value.rfind("url(", 0) == 0 || len < 3 || len > 29;
    if (!keep) {
      out.replace(start, len, c);
      // The new value may differ in length, so the end is recomputed for the search to resume at
      // the closing quote.
      end = start + c.size();
    }
    pos = end;
  }
  return out;
}

// Corners come in outline order, a and b at p1, c and d at p2. From (0,0) to (30,40) with width
// 10, h is 5, l is 4 and m is 3, giving (-4,3), (4,-3), (34,37), (26,43). Equal points take the
// vertical branch, so len is never zero below.
void ThickLineCorners(TPoint p1, TPoint p2, int width, TPoint& a, TPoint& b, TPoint& c, TPoint& d) {
  const int h = width / 2;
  const int x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  if (x1 == x2) {
    a = {x1 - h, y1}, b = {x1 + h, y1}, c = {x2 + h, y2}, d = {x2 - h, y2};
    return;
  }
  if (y1 == y2) {
    a = {x1, y1 - h}, b = {x1, y1 + h}, c = {x2, y2 + h}, d = {x2, y2 - h};
    return;
  }
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = std::sqrt(dx * dx + dy * dy);
  const int l = RoundEven(h * std::fabs(dy) / len), m = RoundEven(h * std::fabs(dx) / len);
  if (dx * dy < 0) {
    a = {x1 - l, y1 - m}, b = {x1 + l, y1 + m}, c = {x2 + l, y2 + m}, d = {x2 - l, y2 - m};
  } else {
    a = {x1 - l, y1 + m}, b = {x1 + l, y1 - m}, c = {x2 + l, y2 - m}, d = {x2 - l, y2 + m};
  }
}

void DrawTintedImage(QPainter& canvas, const TRect& rect, TColor fromColor, TColor toColor,
                     TColor tintColor, int strength, const TCompressedImageList& images,
                     int index) {
  QImage picture(images.Width(), images.Height(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    images.Draw(p, 0, 0, index);
  }
  const TColor from = ColorToRGB(fromColor), to = ColorToRGB(toColor);
  const TColor tint = ColorToRGB(tintColor);
  const int s = std::clamp(strength, 0, 255);
  if (from != to || s > 0) {
    for (int y = 0; y < picture.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        QRgb px = row[x];
        const int alpha = qAlpha(px);
        if (alpha == 0) continue;
        int r = qRed(px), g = qGreen(px), b = qBlue(px);
        // The exact colour match runs before scaling, whose smoothing would blend edge colours,
        // and before the tint, which therefore also affects replaced pixels.
        if (from != to && r == Red(from) && g == Green(from) && b == Blue(from)) {
          r = Red(to), g = Green(to), b = Blue(to);
        }
        if (s > 0) {
          // Each product is truncated separately: strength 128 turns 200 with tint 100 into 99 +
          // 50 = 149. Alpha stays as it was.
          r = ((255 - s) * r) / 256 + (s * Red(tint)) / 256;
          g = ((255 - s) * g) / 256 + (s * Green(tint)) / 256;
          b = ((255 - s) * b) / 256 + (s * Blue(tint)) / 256;
        }
        row[x] = qRgba(r, g, b, alpha);
      }
    }
  }
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  QImage scaled =
      picture.scaled(rect.Width(), rect.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  canvas.drawImage(rect.left, rect.top, scaled);
}

}  // namespace orv
