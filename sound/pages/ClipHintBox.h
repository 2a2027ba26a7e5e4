#pragma once

// The clip editor's hint boxes (a button's hint, the help beside the mouse
// line): drawn at the learner's text size, wrapped to the editor's width and
// kept whole inside the editor. Only where the editor is too low for the text
// at that size does the text become smaller, until it fits.

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

namespace orv {

struct TClipHintBox {
  QFont Font;
  QRect Box;
};

// The box for Text at Points inside Area, its top-left at Anchor where the
// box fits there.
TClipHintBox LayOutClipHint(const QString& text, int points, const QRect& area, QPoint anchor);
void PaintClipHint(QPainter& painter, const TClipHintBox& hint, const QString& text, bool enabled);

}  // namespace orv
