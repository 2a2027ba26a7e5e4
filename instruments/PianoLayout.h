#pragma once

// The key layout shared by the on-screen piano and the neck's keyboard view:
// white keys side by side across an area, black keys over their edges,
// upper parts of the white keys between the black ones, and the square each
// key shows its mark in.

#include <QRect>
#include <functional>

namespace orv {

// The rectangles of one key; a rectangle's right and bottom edges are the
// last pixel inside it.
struct TPianoKey {
  bool White = false;
  int Note = 0;
  QRect Key;
  QRect Upper;
  QRect MarkRect;
};

struct TPianoLayout {
  int WhiteCount = 0;
  int BlackWidth = 0;
  int BlackBottom = 0;  // the first row below the black keys
};

bool IsWhiteNote(int note);

// Lays out keys Low..High in Area; Key answers the entry of a note. Every
// entry of the range gets its colour and note; without a white key nothing
// else is laid out.
TPianoLayout LayoutPianoKeys(const QRect& area, int low, int high,
                             const std::function<TPianoKey&(int note)>& key);

}  // namespace orv
