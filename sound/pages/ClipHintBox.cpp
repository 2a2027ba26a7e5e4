/*
 * Sizes, places and paints a hint box that should fit inside a given area. LayOutClipHint picks
 * font and box; PaintClipHint then needs that result with the same text, since it measures nothing
 * itself.
 */
#include "sound/pages/ClipHintBox.h"

#include <QFontMetrics>

#include <algorithm>

namespace orv {

namespace {

// The space between the box's edge and its text.
constexpr int kPadX = 4;
constexpr int kPadY = 3;
// The smallest size a hint shrinks to in a low editor.
constexpr int kLeastPoints = 8;
// Shared by measuring and drawing, so that lines break at the same places in both.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

const QColor kDarkGray(64, 64, 64);
const QColor kLightGray(224, 224, 224);

QSize BoxSize(const QString& text, const QFont& font, int widest) {
  const QFontMetrics metrics(font);
  const QRect lines =
      metrics.boundingRect(QRect(0, 0, std::max(widest - 2 * kPadX, 1), 1 << 20), kTextFlags, text);
  return {lines.width() + 2 * kPadX + 1, lines.height() + 2 * kPadY + 1};
}

}  // namespace

TClipHintBox LayOutClipHint(const QString& text, int points, const QRect& area, QPoint anchor) {
  TClipHintBox hint;
  hint.Font = QFont(QStringLiteral("Arial"));
  points = std::max(points, kLeastPoints);
  QSize size;
  while (true) {
    hint.Font.setPointSize(points);
    size = BoxSize(text, hint.Font, area.width());
    // Only height shrinks the font, as width is handled by wrapping. The loop ends at 8 points
    // even if the text is still too high.
    if (size.height() <= area.height() || points <= kLeastPoints) break;
    --points;
  }
  // In an area from 0 to 299, a box 120 wide anchored at 250 moves to 180. The inner max keeps
  // clamp's bounds in order when the box is wider than the area.
  const int left =
      std::clamp(anchor.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  const int top =
      std::clamp(anchor.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  hint.Box = QRect(QPoint(left, top), size);
  return hint;
}

void PaintClipHint(QPainter& painter, const TClipHintBox& hint, const QString& text, bool enabled) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(hint.Font);
  painter.setPen(enabled ? kDarkGray : kLightGray);
  painter.setBrush(enabled ? kLightGray : kDarkGray);
  painter.drawRect(hint.Box.adjusted(0, 0, -1, -1));
  painter.setPen(enabled ? QColor(Qt::black) : kLightGray);
  painter.drawText(hint.Box.adjusted(kPadX, kPadY, -kPadX, -kPadY), kTextFlags, text);
  painter.restore();
}

}  // namespace orv
