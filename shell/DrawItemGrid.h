#pragma once

#include "shell/ItemGrid.h"

namespace orv {

class TOrvDrawGrid;

// The frame's item grid on the product's draw grid: section rows are its
// separator rows, and a selection change reaches OnItemClick a few loop
// turns later, once per change.
class TDrawItemGrid : public TFrameItemGrid {
 public:
  explicit TDrawItemGrid(QWidget* parent = nullptr);

  TOrvDrawGrid* Grid() const { return grid_; }

  void Load(int count, int item) override;
  void SetSeparatorRows(const std::string& rows) override;
  int RowCount() const override;
  int ItemIndex() const override;
  void SelectRow(int row) override;
  void MoveToRow(int row) override;
  void SetListStyle(int style, int hook_value) override;
  void SetHotTracking(bool on) override;
  void SetGridFontSize(int size) override;
  void SetStateColors(const std::array<TColor, 6>& back,
                      const std::array<TColor, 6>& font) override;
  TColor StateColor(int state) const override;
  TColor StateFontColor(int state) const override;
  void PostColorRefresh() override;

 private:
  TOrvDrawGrid* grid_;
};

}  // namespace orv
