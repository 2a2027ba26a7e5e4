/*
 * Draws the focus frame as two passes over one rectangle, with the painter's state restored
 * afterwards.
 */
#include "platform/KeyboardMark.h"

#include <QPainter>
#include <QPen>

namespace orv {

void DrawFocusMark(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  // In a 10-pixel-wide rect the lines fall at 1 and 8, so the 3-wide pen covers 0..2 and 7..9.
  const QRect inside = rect.adjusted(1, 1, -2, -2);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawRect(inside);
  QPen dashes(Qt::black, 1, Qt::DashLine);
  painter.setPen(dashes);
  painter.drawRect(inside);
  painter.restore();
}

}  // namespace orv
