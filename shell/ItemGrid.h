#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "drawing/Colors.h"
#include "shell/FontSizes.h"

class QPainter;

namespace orv {

class TOrvDrawGrid;

// One row of the item grid being painted.
struct TItemRowPaint {
  QPainter* painter = nullptr;
  QRect rect;
  int row = 0;
  int state = 0;  // item state 0..5 (0 normal, 4 hot, 5 selected)
};

// The item grid a frame lists its course pages in, on the product's draw
// grid: section rows are its separator rows, and a selection change reaches
// OnItemClick a few loop turns later, once per change.
class TFrameItemGrid : public QWidget, public ISizesItself {
 public:
  explicit TFrameItemGrid(QWidget* parent = nullptr);

  TOrvDrawGrid* Grid() const { return grid_; }

  // Loads count rows with item as the current one.
  void Load(int count, int item);
  // Rows that are drawn as separators: "," followed by each row and ",".
  void SetSeparatorRows(const std::string& rows);
  int RowCount() const;
  // The current row, -1 for none.
  int ItemIndex() const;
  // Makes row current without reporting it.
  void SelectRow(int row);
  // Moves to row as the keyboard does: the item-click handler runs.
  void MoveToRow(int row);
  void SetListStyle(int style, int hook_value);
  void SetHotTracking(bool on);
  // The rows' text in Size, each row as tall as its text needs.
  void SetGridFontSize(int size);
  bool SizeItself(int size) override;
  // Background and font colours of the six item states.
  void SetStateColors(const std::array<TColor, 6>& back, const std::array<TColor, 6>& font);
  TColor StateColor(int state) const;
  TColor StateFontColor(int state) const;
  // Posts a refresh of the colours from the scheme.
  void PostColorRefresh();

  // The row the frame selected last plus one (0: none).
  int RememberedSelection = 0;

  std::function<void()> OnItemClick;
  std::function<void(TItemRowPaint& row)> OnDrawRow;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The rows fill the list inside its margins, placed at every resize and
  // show: a list made while hidden (its course restored in another view)
  // gets its rows' size once it shows.
  void PlaceRows();

  TOrvDrawGrid* grid_;
};

}  // namespace orv
