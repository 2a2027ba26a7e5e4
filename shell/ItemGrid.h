#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "drawing/Colors.h"

class QPainter;

namespace orv {

// One row of the item grid being painted.
struct TItemRowPaint {
  QPainter* painter = nullptr;
  QRect rect;
  int row = 0;
  int state = 0;  // item state 0..5 (0 normal, 4 hot, 5 selected)
};

// The item grid a frame lists its course pages in: the list control that
// the grid library provides, seen through what the frame uses of it.
class TFrameItemGrid : public QWidget {
 public:
  using QWidget::QWidget;

  // Loads count rows with item as the current one.
  virtual void Load(int count, int item) = 0;
  // Rows that are drawn as separators: "," followed by each row and ",".
  virtual void SetSeparatorRows(const std::string& rows) = 0;
  virtual int RowCount() const = 0;
  // The current row, -1 for none.
  virtual int ItemIndex() const = 0;
  // Makes row current without reporting it.
  virtual void SelectRow(int row) = 0;
  // Moves to row as the keyboard does: the item-click handler runs.
  virtual void MoveToRow(int row) = 0;
  virtual void SetListStyle(int style, int hook_value) = 0;
  virtual void SetHotTracking(bool on) = 0;
  virtual void SetGridFontSize(int size) = 0;
  // Background and font colours of the six item states.
  virtual void SetStateColors(const std::array<TColor, 6>& back,
                              const std::array<TColor, 6>& font) = 0;
  virtual TColor StateColor(int state) const = 0;
  virtual TColor StateFontColor(int state) const = 0;
  // Posts a refresh of the colours from the scheme.
  virtual void PostColorRefresh() = 0;

  // The row the frame selected last plus one (0: none).
  int RememberedSelection = 0;

  std::function<void()> OnItemClick;
  std::function<void(TItemRowPaint& row)> OnDrawRow;
};

}  // namespace orv
