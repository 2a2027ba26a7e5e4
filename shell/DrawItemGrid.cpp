/*
 * Adapts the draw grid to the frame's item-grid interface. The constructor lays the grid out to
 * fill this widget and turns its click and draw callbacks into OnItemClick and OnDrawRow; the
 * other methods pass their values on to the grid, which holds the rows, selection, style and
 * colours.
 */
#include "shell/DrawItemGrid.h"

#include <QVBoxLayout>

#include "drawing/DrawGrid.h"

namespace orv {

TDrawItemGrid::TDrawItemGrid(QWidget* parent)
    : TFrameItemGrid(parent), grid_(new TOrvDrawGrid(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  // Both callbacks look up the owner's handler when they run, so it may be set or replaced after
  // construction.
  grid_->OnItemClick = [this](TAppDrawGrid*) {
    if (OnItemClick) OnItemClick();
  };
  grid_->OnItemDraw = [this](TAppDrawGrid* g) {
    if (!OnDrawRow) return;
    TItemRowPaint row;
    row.painter = g->Canvas();
    row.rect = QRect(g->DrawRect.left, g->DrawRect.top, g->DrawRect.Width(), g->DrawRect.Height());
    row.row = g->DrawRow;
    row.state = g->ItemState;
    OnDrawRow(row);
  };
}

void TDrawItemGrid::Load(int count, int item) {
  grid_->Load(count, item);
}

void TDrawItemGrid::SetSeparatorRows(const std::string& rows) {
  grid_->SeparatorRows = rows;
  grid_->Repaint();
}

int TDrawItemGrid::RowCount() const {
  return grid_->RowCount();
}

int TDrawItemGrid::ItemIndex() const {
  return grid_->GetItemIndex();
}

void TDrawItemGrid::SelectRow(int row) {
  grid_->BeginChange();
  grid_->SetItemIndex(row);
  grid_->EndChange();
  grid_->Repaint();
}

void TDrawItemGrid::MoveToRow(int row) {
  grid_->SetItemIndex(row);
}

// The style stored here also decides how SetGridFontSize treats a size.
void TDrawItemGrid::SetListStyle(int style, int hook_value) {
  grid_->ListStyle = style;
  grid_->ApplyStyle(hook_value);
}

void TDrawItemGrid::SetHotTracking(bool on) {
  grid_->SetHotTrack(on);
}

// Styles 1 and 2 receive every size, even 0; other styles ignore sizes of 0 or less.
void TDrawItemGrid::SetGridFontSize(int size) {
  if (grid_->ListStyle == 1 || grid_->ListStyle == 2) {
    grid_->ApplyFontSize(size);
  } else if (size > 0) {
    grid_->SetFontSize(size);
  }
}

void TDrawItemGrid::SetStateColors(const std::array<TColor, 6>& back,
                                   const std::array<TColor, 6>& font) {
  // Background colours take entries 0 to 5 and font colours 6 to 11, so state 2 uses entries 2 and
  // 8.
  for (size_t i = 0; i < 6; ++i) {
    grid_->Colors[i] = back[i];
    grid_->Colors[6 + i] = font[i];
  }
  grid_->Repaint();
}

TColor TDrawItemGrid::StateColor(int state) const {
  return grid_->Colors[static_cast<size_t>(state)];
}

TColor TDrawItemGrid::StateFontColor(int state) const {
  return grid_->Colors[static_cast<size_t>(6 + state)];
}

void TDrawItemGrid::PostColorRefresh() {
  grid_->ApplyTheme(0);
  grid_->PostApplyFixedColor();
}

}  // namespace orv
