/*
 * Shrinks a caption's font one point at a time until it fits its button, stopping at 6 points even
 * if it still overflows.
 */
#include "speedcourse/pages/ButtonCaptions.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QToolButton>

namespace orv {

int FittingPoints(const QToolButton* button, int points) {
  constexpr int kFrame = 6;
  // QFontInfo answers a usable point size even for a font set in pixels, where QFont itself gives
  // -1.
  if (points <= 0) points = QFontInfo(button->font()).pointSize();
  QFont font = button->font();
  font.setPointSize(points);
  while (points > 6 &&
         QFontMetrics(font).horizontalAdvance(button->text()) > button->width() - kFrame)
    font.setPointSize(--points);
  return points;
}

}  // namespace orv
