#pragma once

// Painting of box borders and rounded box outlines for the page view. Private
// to platform/html.

#include <litehtml/litehtml.h>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace orv::html {

// A rectangle with elliptic corners, each given by its x and y radius.
QPainterPath RoundedRect(const QRectF& r, double tlx, double tly, double trx, double try_,
                         double brx, double bry, double blx, double bly);
QPainterPath RoundedRect(const litehtml::position& p, const litehtml::border_radiuses& r);

// Whether a border side is drawn at all.
bool Visible(const litehtml::border& b);

enum class BorderPainting {
  // Boxes with square corners as filled rectangles (and, where two sides of
  // different colours meet, the two halves of the corner); path clipping
  // only for rounded corners.
  Fast,
  // Every box by clipping the ring between the outer and inner outlines to
  // each colour's sides.
  Clipped,
};

// Paints the borders of the box Box: each side owns the part of the ring
// between the outer and the inner corners; sides of one colour are filled
// together.
void PaintBorders(QPainter& painter, const litehtml::borders& borders,
                  const litehtml::position& box, BorderPainting how = BorderPainting::Fast);

}  // namespace orv::html
