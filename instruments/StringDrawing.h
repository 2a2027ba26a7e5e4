#pragma once

// Draws the neck's strings and their shadows pixel by pixel from the gauge
// profiles and the strings' segments: level segments row by row with the
// profile's rows, sloped ones with the vertical position kept in 1/256 pixel.

#include "drawing/ScanLines.h"
#include "instruments/StringsMetrics.h"

namespace orv {

// What string drawing takes from the neck.
struct TStringDrawArea {
  int BoardTop = 0;  // first and last board row; rows outside are never drawn
  int BoardBottom = -1;
  int BodyLeft = 0;  // columns over the body (shadows fall farther); empty when Left > Right
  int BodyRight = -1;
  bool DarkWood = true;  // light woods take half the level shadow
};

inline constexpr int kDrawStrings = 1;
inline constexpr int kDrawShadows = -1;

// One segment of profile Profile from (Xs, Ys) to (Xe, Ye); Ys and Ye are the
// rows just above the string's first row. Direction kDrawStrings draws the
// string, kDrawShadows its shadow. Only blue, green and red are written.
void DrawStringSegment(TScanLines& surface, const TStringDrawArea& area, int profile, int direction,
                       int xs, int xe, int ys, int ye);

// Every leaf of every string, the secondary string of a course too.
void DrawStrings(TScanLines& surface, const TStringsMetrics& strings, const TStringDrawArea& area,
                 int direction);

}  // namespace orv
