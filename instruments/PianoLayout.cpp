/*
 * Computes key rectangles in three passes over the notes: reset and count the white keys, place
 * the keys, then derive mark squares and upper parts. The last pass needs both neighbours of a
 * key, so it cannot join the second.
 */
#include "instruments/PianoLayout.h"

#include <algorithm>

namespace orv {

namespace {

// A rectangle from left/top to right/bottom, right and bottom exclusive.
QRect Span(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int RightOf(const QRect& r) {
  return r.left() + r.width();
}

}  // namespace

bool IsWhiteNote(int note) {
  const int pc = ((note % 12) + 12) % 12;
  return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

TPianoLayout LayoutPianoKeys(const QRect& area, int low, int high,
                             const std::function<TPianoKey&(int note)>& key) {
  TPianoLayout out;
  for (int note = low; note <= high; ++note) {
    TPianoKey& k = key(note);
    k.Note = note;
    k.White = IsWhiteNote(note);
    k.Key = k.Upper = k.MarkRect = QRect();
    if (k.White) ++out.WhiteCount;
  }
  // Also guards the divisions by the white key count below.
  if (out.WhiteCount == 0) return out;
  const int w = area.width();
  const int h = area.height();
  const int x0 = area.left();
  const int top = area.top();
  const int n = out.WhiteCount;
  out.BlackWidth = 2 * (w / n) / 3;
  out.BlackBottom = top + h * 5 / 8;
  const int b = out.BlackWidth;
  int i = 0;
  for (int note = low; note <= high; ++note) {
    TPianoKey& k = key(note);
    if (k.White) {
      // Edges are computed from the full width, so rounding leaves no gaps: 100 pixels for 7 keys
      // gives edges 0, 14, 28, 42, 57, 71, 85, 100.
      int right = x0 + (i + 1) * w / n;
      if (note == high) --right;
      k.Key = Span(x0 + i * w / n, top, right, top + h - 1);
      ++i;
      continue;
    }
    // The white key to the left is already placed because notes ascend. With a black width of 33
    // and that key ending at 50, note 1 starts at 50 - 16 - 5 = 29.
    int left = (note > low ? RightOf(key(note - 1).Key) : x0) - b / 2;
    switch (note % 12) {
      case 1:
        left -= b / 6;
        break;
      case 3:
        left += b / 6;
        break;
      case 6:
        left -= b / 4;
        break;
      case 10:
        left += b / 4;
        break;
      default:
        break;
    }
    k.Key = Span(left, top, left + b, out.BlackBottom);
  }
  // Marks are at most one pixel narrower than a black key, but the limit does not go below 3;
  // wider keys centre the square.
  const int side = std::max(3, b - 1);
  for (int note = low; note <= high; ++note) {
    TPianoKey& k = key(note);
    int left = k.Key.left() + 1;
    int right = RightOf(k.Key) + 1;
    if (right - left > side) {
      left += (right - left - side) / 2;
      right = left + side;
    }
    const int bottom = k.Key.top() + k.Key.height() - 3;
    k.MarkRect = Span(left, bottom - (right - left), right, bottom);
    k.Upper = k.White ? Span(k.Key.left(), top, RightOf(k.Key), out.BlackBottom) : k.Key;
    if (!k.White) continue;
    if (note > low && !key(note - 1).White) k.Upper.setLeft(RightOf(key(note - 1).Key));
    if (note < high && !key(note + 1).White) k.Upper.setRight(key(note + 1).Key.left() - 1);
  }
  return out;
}

}  // namespace orv
