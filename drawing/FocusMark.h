#pragma once

// The mark a drawn control shows while the keyboard is on it, and a tool
// button that draws it over the style's own, for buttons whose colours hide
// what the style draws.

#include <QToolButton>

class QAbstractItemView;
class QPainter;
class QRect;

namespace orv {

// A dashed black frame over a white one, just inside Rect: it shows on any
// background, light or dark.
void DrawFocusMark(QPainter& painter, const QRect& rect);

// A list is a Tab stop only while it holds rows. An empty list offers the
// keyboard nothing to do and has no row to mark, so Tab passes it by; its
// first row makes it a stop again, as it was before.
void TabStopOnlyWithRows(QAbstractItemView* list);

class TFocusMarkedToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orv
