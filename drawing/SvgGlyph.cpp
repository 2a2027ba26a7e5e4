/*
 * Draws SVG text as an icon: the text is recoloured, rendered into an off-screen image and then
 * copied to the canvas. Because of that image, a failed render leaves the canvas untouched,
 * background included.
 */
#include "drawing/SvgGlyph.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "drawing/PictureHelpers.h"

namespace orv {

bool RenderSvgCentred(const std::string& svg, QImage& picture) {
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  if (!renderer.isValid() || picture.isNull()) return false;
  // The view box sets the proportions, with the default size as fallback. A 24 x 12 box in a 48 x
  // 48 picture gets the scale min(2, 4) = 2, so it is drawn 48 x 24, starting 12 pixels down.
  QSizeF size = renderer.viewBoxF().size();
  if (size.isEmpty()) size = renderer.defaultSize();
  if (size.isEmpty()) return false;
  double scale = std::min(picture.width() / size.width(), picture.height() / size.height());
  QSizeF drawn = size * scale;
  QRectF target((picture.width() - drawn.width()) / 2, (picture.height() - drawn.height()) / 2,
                drawn.width(), drawn.height());
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, target);
  return true;
}

TRect DrawSvgGlyph(const std::string& svg, QPainter& canvas, const TRect& rect, TColor background,
                   TColor iconColor) {
  if (svg.empty() || svg[0] != '<' || rect.Width() <= 0 || rect.Height() <= 0) return rect;
  std::string colored = RecolorSvg(svg, iconColor);
  QImage picture(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
  if (background == clDefault) {
    picture.fill(Qt::transparent);
  } else if (background == clNone) {
    // A transparent picture lets the canvas show through.
    picture.fill(Qt::transparent);
  } else {
    picture.fill(ToQColor(background));
  }
  if (!RenderSvgCentred(colored, picture)) return rect;
  canvas.drawImage(QPoint(rect.left, rect.top), picture);
  return rect;
}

}  // namespace orv
