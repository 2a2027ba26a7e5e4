/*
 * Wraps a draw grid in a widget that fills itself with it and turns its callbacks into the two
 * handlers a frame sets. Clicks and row paints travel up from the inner grid, while rows,
 * selection, fonts and colours are passed down to it. The inner grid is a Qt child, so it is
 * deleted with this widget.
 */
#include "shell/ItemGrid.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

#include "drawing/DrawGrid.h"

namespace orv {

TFrameItemGrid::TFrameItemGrid(QWidget* parent) : QWidget(parent), grid_(new TOrvDrawGrid(this)) {
  grid_->OnItemClick = [this](TAppDrawGrid*) {
    if (OnItemClick) OnItemClick();
  };
  grid_->OnItemDraw = [this](TAppDrawGrid* g) {
    if (!OnDrawRow) return;
    // The record lives only for this call, so a handler must not keep a reference to it; changes
    // made to it are not read back.
    TItemRowPaint row;
    row.painter = g->Canvas();
    row.rect = QRect(g->DrawRect.left, g->DrawRect.top, g->DrawRect.Width(), g->DrawRect.Height());
    row.row = g->DrawRow;
    row.state = g->ItemState;
    OnDrawRow(row);
  };
}

void TFrameItemGrid::PlaceRows() {
  grid_->setGeometry(contentsRect());
}

void TFrameItemGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceRows();
}

void TFrameItemGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceRows();
}

void TFrameItemGrid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Changed margins move the contents rectangle without a resize, so the rows are placed again
  // here.
  if (event->type() == QEvent::ContentsRectChange) PlaceRows();
}

void TFrameItemGrid::Load(int count, int item) {
  grid_->Load(count, item);
}

void TFrameItemGrid::SetSeparatorRows(const std::string& rows) {
  grid_->SeparatorRows = rows;
  grid_->Repaint();
}

int TFrameItemGrid::RowCount() const {
  return grid_->RowCount();
}

int TFrameItemGrid::ItemIndex() const {
  return grid_->GetItemIndex();
}

void TFrameItemGrid::SelectRow(int row) {
  // The change bracket is what sets this apart from MoveToRow, which sets the same index without
  // it.
  grid_->BeginChange();
  grid_->SetItemIndex(row);
  grid_->EndChange();
  grid_->Repaint();
}

void TFrameItemGrid::MoveToRow(int row) {
  grid_->SetItemIndex(row);
}

void TFrameItemGrid::SetListStyle(int style, int hook_value) {
  grid_->ListStyle = style;
  grid_->ApplyStyle(hook_value);
}

void TFrameItemGrid::SetHotTracking(bool on) {
  grid_->SetHotTrack(on);
}

void TFrameItemGrid::SetGridFontSize(int size) {
  // The list style at the time of the call picks the sizing path, so SetListStyle belongs before
  // this.
  if (grid_->ListStyle == 1 || grid_->ListStyle == 2) {
    grid_->ApplyFontSize(size);
  } else {
    grid_->ApplyPlainFontSize(size);
  }
}

bool TFrameItemGrid::SizeItself(int size) {
  SetGridFontSize(size);
  return true;
}

void TFrameItemGrid::SetStateColors(const std::array<TColor, 6>& back,
                                    const std::array<TColor, 6>& font) {
  // One array holds both sets: backgrounds at 0 to 5, fonts at 6 to 11. State 5 thus uses
  // Colors[5] and Colors[11].
  for (size_t i = 0; i < 6; ++i) {
    grid_->Colors[i] = back[i];
    grid_->Colors[6 + i] = font[i];
  }
  grid_->Repaint();
}

TColor TFrameItemGrid::StateColor(int state) const {
  // The state is not range-checked; 6 would read the font colour of state 0.
  return grid_->Colors[static_cast<size_t>(state)];
}

TColor TFrameItemGrid::StateFontColor(int state) const {
  return grid_->Colors[static_cast<size_t>(6 + state)];
}

void TFrameItemGrid::PostColorRefresh() {
  grid_->ApplyTheme(0);
  grid_->PostApplyFixedColor();
}

}  // namespace orv
