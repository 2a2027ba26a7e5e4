#pragma once

// The mark of the control that has the keyboard, the same on every control
// the program draws or marks itself.

class QPainter;
class QRect;

namespace orv {

// A dashed black frame over a white one, just inside Rect: it shows on any
// background, light or dark.
void DrawFocusMark(QPainter& painter, const QRect& rect);

}  // namespace orv
