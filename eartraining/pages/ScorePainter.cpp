/*
 * Keeps a string of answer letters and paints it as a centred row of marks that shrink from newest
 * to oldest. New letters raise a flag; the next paint leaves the newest mark's place blank and
 * sets a due time, and Tick asks for the repaint that fills it, so something must call Tick
 * regularly. Repaints go to the control of the last Paint, so none are requested before the first
 * one.
 */
#include "eartraining/pages/ScorePainter.h"

#include <QPainter>
#include <QPolygon>

#include "drawing/Colors.h"
#include "foundation/Clock.h"

namespace orv {

namespace {

constexpr int64_t kHoldBackMs = 250;

}  // namespace

bool IsResultLetter(char letter) {
  return std::string_view("1Y0ENX").find(letter) != std::string_view::npos;
}

bool IsRightResult(char letter) {
  return letter == '1' || letter == 'Y';
}

void TScorePainter::SetResults(std::string_view text) {
  if (text == Results) return;
  Results = std::string(text);
  NewResult = true;
  if (UpdateLock <= 0) Invalidate();
}

void TScorePainter::AddResult(char letter) {
  NewResult = true;
  SetResults(std::string(1, letter) + Results);
  if (UpdateLock <= 0) Invalidate();
}

void TScorePainter::Invalidate() {
  if (Control) Control->update();
}

void TScorePainter::Tick() {
  if (HighlightEnd == 0 || GetTickCount64() < HighlightEnd) return;
  HighlightEnd = 0;
  Invalidate();
}

// The first pass only adds up the widths so that the second can centre the same marks. In a
// compact row 18 high the radius starts at 9 and falls by one per mark down to 4; the first two
// marks take 24 and 21 pixels. Marks that no longer fit are left out.
void TScorePainter::Paint(QWidget* control, QPainter& painter, const TRect& rect) {
  Control = control;
  Rect = rect;
  if (control == nullptr || !control->isVisible() || Results.empty()) return;
  const int h = rect.Height();
  const int lowest = Compact ? h / 4 : h / 2;
  const int y = rect.top + h / 2;
  int total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool drawing = pass == 1;
    int r = h / 2;
    int used = 0;
    const int x0 = drawing ? (rect.Width() - total) / 2 + rect.left : 0;
    for (char letter : Results) {
      if (!IsResultLetter(letter)) continue;
      const int space = 2 * r + r / 3 + 3;
      if (rect.Width() < used + space) break;
      if (drawing) {
        if (NewResult) {
          NewResult = false;
          // Only this paint skips the mark; a later paint draws it, even before the due time.
          HighlightEnd = GetTickCount64() + kHoldBackMs;
        } else {
          DrawResultMark(painter, x0 + used + r + 1, y, r, IsRightResult(letter));
        }
      }
      used += space;
      if (r > lowest) --r;
    }
    total = used;
  }
}

void TScorePainter::DrawResultMark(QPainter& painter, int x, int y, int r, bool right) {
  const int e = r / 3;
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  if (!right) {
    painter.setBrush(ToQColor(0x0000FF));
    // The platform's rectangle excludes its right and bottom edges.
    painter.drawRect(x - r, y - e, 2 * r, 2 * e);
  } else {
    painter.setBrush(ToQColor(0x00FF00));
    const QPolygon plus({{x - e, y - r},
                         {x - e, y - e},
                         {x - r, y - e},
                         {x - r, y + e},
                         {x - e, y + e},
                         {x - e, y + r},
                         {x + e, y + r},
                         {x + e, y + e},
                         {x + r, y + e},
                         {x + r, y - e},
                         {x + e, y - e},
                         {x + e, y - r}});
    painter.drawPolygon(plus);
  }
  painter.restore();
}

}  // namespace orv
