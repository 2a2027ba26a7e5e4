/*
 * Paints a panel of items onto its owner widget and tracks which item the mouse is over.
 * TrackMouse stores the hit item in Hover, and a change of Hover asks the owner to repaint;
 * ClickHover then reports that stored item, so it depends on an earlier TrackMouse. Item positions
 * and Bounds share the coordinates of the canvas and the mouse.
 */
#include "drawing/InfoPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "foundation/ProcessState.h"

namespace orv {
namespace {

bool Contains(const TRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

QRect ToQRect(const TRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

TOrvInfoPanel::TOrvInfoPanel(QWidget* owner) : QObject(owner) {}

QWidget* TOrvInfoPanel::Owner() const {
  // The owner is the QObject parent, so Qt deletes the panel along with the widget.
  return qobject_cast<QWidget*>(parent());
}

bool TOrvInfoPanel::IsShowing() const {
  return !AppStartingFlag && !AppClosingFlag && IsActive();
}

void TOrvInfoPanel::PaintBackground(QPainter& canvas) {
  canvas.setBrush(ToQColor(BackgroundColor));
  canvas.setPen(QPen(ToQColor(FrameColor), 1));
  // Qt draws a one-pixel outline one pixel beyond the rectangle's width and height, so both are
  // reduced to stay inside Bounds.
  canvas.drawRect(ToQRect(Bounds).adjusted(0, 0, -1, -1));
}

void TOrvInfoPanel::PaintItems(QPainter& canvas) {
  // The smaller of the two counts keeps the loop inside Items.
  int count = std::min<int>(ItemCount, static_cast<int>(Items.size()));
  for (int i = 0; i < count; ++i) {
    const TButtonProperties& item = Items[i];
    bool solidPen = false;
    switch (item.Kind) {
      case 0:
        continue;
      case 1:
      case 2:
        canvas.setBrush(ToQColor(item.BackColor));
        canvas.setPen(Qt::NoPen);
        canvas.setPen(ToQColor(item.FontColor));
        break;
      case 3:
        canvas.setBrush(ToQColor(GetHoverIndex() == i ? 0xE0E0FF : 0xF0F0F0));
        canvas.setPen(QPen(ToQColor(0x404080), 1));
        solidPen = true;
        break;
      case 4:
        canvas.setBrush(ToQColor(0xF8F8F8));
        canvas.setPen(QPen(ToQColor(0xE0E0E0), 1));
        solidPen = true;
        break;
      default:
        break;
    }
    QColor textColor = item.Kind == 3   ? ToQColor(0x404040)
                       : item.Kind == 4 ? ToQColor(0xE0E0E0)
                                        : canvas.pen().color();
    QRect r = ToQRect(item.ItemRect);
    if (solidPen) canvas.drawRoundedRect(r.adjusted(0, 0, -1, -1), 6, 6);
    QString text = QString::fromStdString(item.Text);
    QFontMetrics fm(canvas.font());
    int w = fm.horizontalAdvance(text), h = fm.height();
    int x = (item.ItemRect.left + item.ItemRect.right) / 2 - w / 2;
    int y = (item.ItemRect.top + item.ItemRect.bottom) / 2 - h / 2;
    // Only the area behind the text is filled here; the rounded frame was drawn before it.
    if (canvas.brush().style() != Qt::NoBrush) canvas.fillRect(QRect(x, y, w, h), canvas.brush());
    canvas.setPen(textColor);
    canvas.drawText(x, y + fm.ascent(), text);
  }
}

void TOrvInfoPanel::Paint(QPainter& canvas) {
  if (!IsActive()) return;
  BeforePaint();
  // ItemCount is read after BeforePaint, so items it changes show in this same paint.
  if (ItemCount > 0 && !IsTransparent()) {
    PaintBackground(canvas);
    PaintItems(canvas);
  }
}

void TOrvInfoPanel::ItemClick(int index) {
  if (OnItemClick) OnItemClick(this, index);
}

bool TOrvInfoPanel::IsItemEnabled(int index) const {
  int kind = Items[index].Kind;
  return kind == 3 || kind == 5;
}

void TOrvInfoPanel::RepaintOwner() {
  if (QWidget* owner = Owner()) owner->update();
}

void TOrvInfoPanel::SetHover(int hover) {
  if (hover == Hover) return;
  Hover = hover;
  RepaintOwner();
}

// Returns true anywhere inside the active panel, even between items. Where enabled items overlap,
// the one with the lowest index wins.
bool TOrvInfoPanel::TrackMouse(int x, int y) {
  if (!IsActive() || !Contains(Bounds, x, y)) {
    ClearHover();
    return false;
  }
  int count = std::min<int>(ItemCount, static_cast<int>(Items.size()));
  for (int i = 0; i < count; ++i) {
    if (IsItemEnabled(i) && Contains(Items[i].ItemRect, x, y)) {
      // Hover is the index plus one, so that 0 can mean none: item 0 is stored as 1, and
      // ClickHover subtracts the 1 again.
      SetHover(i + 1);
      return true;
    }
  }
  ClearHover();
  return true;
}

void TOrvInfoPanel::ClickHover() {
  if (Hover > 0) ItemClick(Hover - 1);
}

void TOrvInfoPanel::ClearHover() {
  if (Hover == 0) return;
  Hover = 0;
  if (IsActive()) RepaintOwner();
}

void SetNoteInputMode(TNoteInputDisplay* frame, int mode) {
  // A null frame or a mode outside 0..4 is ignored without a repaint.
  if (!frame || mode < 0 || mode > 4) return;
  frame->SetDisplayMode(mode);
  frame->RepaintDisplay();
}

}  // namespace orv
