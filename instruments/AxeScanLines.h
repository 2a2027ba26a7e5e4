#pragma once

// The render surface of the drawn instrument views, which carries the size
// of one render's mark cells, and the painting of one mark cell.

#include <QImage>

#include "drawing/ScanLines.h"
#include "instruments/MarkInfo.h"

namespace orv {

class TKroAxe;

class TAxeScanLines : public TScanLines {
 public:
  // Draws into Bitmap (the view's back buffer) in Liberation Sans.
  TAxeScanLines(TKroAxe* view, QImage& bitmap);

  // Square cells of Height / (StringCount + 1) with an 11-point label; a
  // narrower CellLimit (the 13th fret cell, 0 for none) shrinks both.
  void SetMarkCellSize(int height, int string_count, int cell_limit);

  TKroAxe* View;
  int LabelFontSize = 11;
  int CellWidth = 0;
  int CellHeight = 0;
};

// Paints one mark cell (shape by kind in the cell's colour, black outline,
// highlight box, label) around the cell's point; Rect is the cell's
// rectangle.
void DrawMarkCell(TAxeScanLines& surface, const TMarkInfo& marks, const TMarkCell& cell,
                  TRect& rect);

}  // namespace orv
