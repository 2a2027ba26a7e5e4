#pragma once

// A row of answer marks, newest first: green plus signs for right answers
// and red minus signs for wrong ones, centred in a rectangle of a control.
// The newest mark of a fresh result is held back for one paint and shows
// 250 ms later, so the learner sees it appear.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Rect.h"

class QPainter;

namespace orv {

class TScorePainter {
 public:
  TScorePainter() = default;

  // One character per answer, newest first: "1" and "Y" right; "0", "E",
  // "N" and "X" wrong; any other character is ignored.
  std::string Results;
  bool NewResult = false;
  // Tick (ms) at which the held-back mark is due; 0 none.
  int64_t HighlightEnd = 0;
  QPointer<QWidget> Control;
  TRect Rect;
  int32_t UpdateLock = 0;
  // Marks may shrink to a quarter of the row height instead of a half.
  bool Compact = false;

  void SetResults(std::string_view text);
  void AddResult(char letter);
  void BeginUpdate() { ++UpdateLock; }
  void EndUpdate() { --UpdateLock; }
  // Repaints the control last painted into.
  void Invalidate();
  // Ends the hold-back of the newest mark once it is due.
  void Tick();
  // Draws the row with the control's painter into Rect of Control.
  void Paint(QWidget* control, QPainter& painter, const TRect& rect);
  // A mark centred at (x, y) with half-size r.
  static void DrawResultMark(QPainter& painter, int x, int y, int r, bool right);
};

// Whether a results letter counts, and whether it is a right answer.
bool IsResultLetter(char letter);
bool IsRightResult(char letter);

}  // namespace orv
