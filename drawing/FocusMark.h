#pragma once

// The mark a drawn control shows while the keyboard is on it, and a tool
// button that draws it over the style's own, for buttons whose colours hide
// what the style draws.

#include <QToolButton>

class QPainter;
class QRect;

namespace orv {

// A dashed black frame over a white one, just inside Rect: it shows on any
// background, light or dark.
void DrawFocusMark(QPainter& painter, const QRect& rect);

class TFocusMarkedToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orv
