/*
 * Sets up the surface on which instrument views paint their marks, and paints one mark at a time.
 * SetMarkCellSize stores the cell size and label size that DrawMarkCell reads back from the
 * surface, so it has to run first: until then cells are 0 by 0.
 */
#include "instruments/AxeScanLines.h"

#include <QFont>
#include <algorithm>

namespace orv {
namespace {

TScanColor WithAlpha(TScanColor c, int alpha) {
  c.a = static_cast<uint8_t>(alpha);
  return c;
}

}  // namespace

TAxeScanLines::TAxeScanLines(TKroAxe* view, QImage& bitmap) : TScanLines(bitmap), View(view) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(LabelFontSize);
  SetFont(font);
}

void TAxeScanLines::SetMarkCellSize(int height, int string_count, int cell_limit) {
  // Clamping the count at 0 keeps the divisor at 1 or more. Height 140 with 6 strings gives 20.
  int side = height / (std::max(string_count, 0) + 1);
  int font_size = 11;
  if (cell_limit > 0 && cell_limit < side) {
    // Scaled before side is overwritten, as it needs the unlimited size: limit 15 on side 20 gives
    // 8.25, so the label drops to 8.
    font_size = RoundEven(11.0 * cell_limit / side);
    side = cell_limit;
  }
  CellWidth = side;
  CellHeight = side;
  LabelFontSize = font_size;
}

void DrawMarkCell(TAxeScanLines& surface, const TMarkInfo& marks, const TMarkCell& cell,
                  TRect& rect) {
  const int w = surface.CellWidth;
  const int h = surface.CellHeight;
  const int x = cell.Point.x();
  const int y = cell.Point.y();
  rect = {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
  const std::string label = cell.Naming == 2 ? std::string() : marks.GetMarkName(cell);
  if (!label.empty()) surface.SetFontSize(surface.LabelFontSize + ((cell.Flags & 1) != 0 ? 2 : 0));
  // Painted before the shape, which therefore lies on top. A 20-wide cell at x 100 spans 90 to 110
  // and its box 85 to 115.
  if ((cell.Flags & 2) != 0) {
    const TRect box{rect.left - w / 4, rect.top - h / 4, rect.right + w / 4, rect.bottom + h / 4};
    surface.DrawBox(box, 1, TScanColor::Rgba(128, 128, 128, 180),
                    TScanColor::Rgba(255, 255, 0, 180));
  }
  const TScanColor fill = WithAlpha(cell.ColorD, cell.Alpha);
  const TScanColor edge = TScanColor::Rgba(0, 0, 0, cell.Alpha);
  const int least = std::min(w, h);
  switch (cell.Kind) {
    case 1:
      surface.DrawCircle({x, y}, 2.0, least / 2.0, edge, fill);
      break;
    case 2:
    case 4:
      surface.DrawBox(rect, 2, edge, fill);
      break;
    case 3:
      surface.DrawRoundRect(rect, rect.Height() / 3, 2, 0, edge, fill);
      break;
    case 7:
      surface.DrawCross({x, y}, 2, least / 2 - 1, edge, fill);
      break;
    case 8:
      surface.DrawCircle({x, y}, 1.5, least / 4.0, edge, fill);
      break;
    // Other kinds get no shape, but their highlight box and label are still painted.
    default:
      break;
  }
  if (!label.empty()) surface.DrawText({x, y}, 0, label, TScanColor::Rgba(0, 0, 0, cell.Alpha));
}

}  // namespace orv
