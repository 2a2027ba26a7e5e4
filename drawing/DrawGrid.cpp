/*
 * A scrolling list that leaves the drawing of its rows to OnItemDraw and reports clicks through
 * OnItemClick. Mouse and keys go through SetRow, which scrolls the row into view, then GridClick
 * and SelectItem, which moves the selection; InternalClick posts the click and HandleCommand
 * delivers it later. The list and its nodes are held by reference number and looked up at each
 * use. While a row is painted, DrawCellItem publishes its number, rectangle, node, state and
 * canvas in members that the drawing helpers read, so these helpers draw nothing outside that
 * call.
 */
#include "drawing/DrawGrid.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "drawing/DrawnStops.h"
#include "drawing/FocusMark.h"
#include "drawing/PictureHelpers.h"
#include "drawing/ScanTypes.h"
#include "drawing/SvgGlyph.h"
#include "foundation/Clock.h"
#include "foundation/ui/KeyStates.h"
#include "foundation/xml/XmlNode.h"
#include "platform/CommandEvent.h"

namespace orv {
namespace {

// Indexed by ItemState (0..5) for the background and by 6 + ItemState for the text. State 5, the
// selected row, takes entries 5 and 11: white on 0xFF0000, which is blue because red is the lowest
// byte.
constexpr std::array<TColor, 12> kDefaultColors = {
    0x000000, 0xFFFFFF, 0xC0C0C0, 0xFFFFFF, 0x00FFFF, 0xFF0000,  // backgrounds
    0x000000, 0x008000, 0x808080, 0x000000, 0x000000, 0xFFFFFF,  // texts
};

// The scheme's list colours (see SchemeGridColors).
TColor ListBackgroundColor() {
  return SchemeGridColors[0];
}
TColor ListTextColor() {
  return SchemeGridColors[1];
}
TColor ListHotTextColor() {
  return SchemeGridColors[2];
}
TColor ListHotBackgroundColor() {
  return SchemeGridColors[3];
}
TColor ListSelectedBackgroundColor() {
  return SchemeGridColors[4];
}
TColor ListSelectedTextColor() {
  return SchemeGridColors[5];
}

// Reference number 0 stands for no node.
TXMLNode* NodeByRef(uint64_t ref) {
  return ref == 0 ? nullptr : RefToNode(std::to_string(ref));
}

bool AnyModifierDown() {
  return IsCtrlDown() || IsShiftDown() || IsAltDown();
}

}  // namespace

TAppDrawGrid::TAppDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  BeginChange();
  setFrameShape(QFrame::NoFrame);
  // Rows are painted as wide as the viewport, so there is nothing to scroll sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events would come just while a button is held, and the hovered row
  // could not follow the pointer.
  viewport()->setMouseTracking(true);
  setMouseTracking(true);
  HoverIndex = -1;
  WheelThreshold = 4;
  Colors = kDefaultColors;
  drawFont_ = font();
  hotTrack_ = true;
  UpdateScrollRange();
  EndChange();
}

// ---- rows and binding --------------------------------------------------------

TXMLNode* TAppDrawGrid::List() const {
  return NodeByRef(listRef_);
}

TXMLNode* TAppDrawGrid::ClickNode() const {
  return NodeByRef(clickNodeRef_);
}

// The scroll bar counts pixels, not rows. A row scrolled partly out of view still counts as the
// top row: value 50 with rows of 24 gives row 2.
int TAppDrawGrid::TopRow() const {
  return verticalScrollBar()->value() / std::max(1, itemHeight_);
}

void TAppDrawGrid::SetTopRow(int row) {
  verticalScrollBar()->setValue(row * itemHeight_);
}

// Counts whole rows: a viewport of 100 with rows of 24 gives 4.
int TAppDrawGrid::VisibleRowCount() const {
  return viewport()->height() / std::max(1, itemHeight_);
}

// Must run after a change of row count, row height or viewport height. With 20 rows of 24 in a
// viewport of 200 the range ends at 480 - 200 = 280; when the rows fit, it is 0..0.
void TAppDrawGrid::UpdateScrollRange() {
  int h = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, rowCount_ * itemHeight_ - h));
  bar->setPageStep(std::max(1, h));
  bar->setSingleStep(std::max(1, itemHeight_));
}

void TAppDrawGrid::SetRowCount(int count) {
  rowCount_ = std::max(0, count);
  // Keeps row_, the keyboard's row, inside the list: -1 when it is empty, and 0 once rows appear.
  // The selection is separate, so row_ can be 0 while nothing is selected.
  if (row_ >= rowCount_) row_ = rowCount_ - 1;
  if (row_ < 0 && rowCount_ > 0) row_ = 0;
  UpdateScrollRange();
}

void TAppDrawGrid::Load(int count, int itemIndex) {
  BeginChange();
  // The row count comes first, since the index is checked against it; an index outside the new
  // rows becomes -1. With nothing selected, ScrollToItem(-1) then goes to the top.
  SetRowCount(count);
  if (itemIndex < -1 || itemIndex >= rowCount_) itemIndex = -1;
  SetItemIndex(itemIndex);
  HoverIndex = -1;
  ScrollToItem(itemIndex);
  Repaint();
  EndChange();
}

void TAppDrawGrid::LoadItems(TXMLNode* list, int itemIndex) {
  // The index -2 asks to keep the selection. This has to be worked out before listRef_ changes,
  // because the position is searched in the list bound so far.
  if (itemIndex == -2) {
    itemIndex = -1;
    // The node selected last, found by identity even when the children were
    // reordered since.
    TXMLNode* old = List();
    TXMLNode* selected = NodeByRef(selectedRef_);
    // When the remembered node is gone or has moved to another parent, the node at the selected
    // index takes its place.
    if (!selected || selected->Parent() != old) selected = GetSelectedNode();
    for (int i = 0; selected && old && i < old->Count(); ++i)
      if (old->Items(i) == selected) itemIndex = i;
  }
  listRef_ = list ? list->RefNumber() : 0;
  if (!list) {
    Load(0, -1);
  } else {
    // The row count is taken here and does not follow later changes of the list; after adding or
    // removing children it must be loaded again.
    Load(list->Count(), itemIndex);
  }
}

TXMLNode* TAppDrawGrid::GetSelectedNode() const {
  TXMLNode* list = List();
  int index = GetItemIndex();
  // The list may have become shorter since it was loaded, so its present count decides and not
  // rowCount_.
  if (!list || index < 0 || index >= list->Count()) return nullptr;
  return list->Items(index);
}

// ---- selection ---------------------------------------------------------------

int TAppDrawGrid::GetItemIndex() const {
  // A selection resting on an unselectable row is reported as none, though ItemIndex keeps it. An
  // index beyond the rows is returned as it is, which is why HasSelection tests the range again.
  if (ItemIndex >= 0 && ItemIndex < rowCount_ && Unselectable(ItemIndex)) return -1;
  return ItemIndex;
}

bool TAppDrawGrid::HasSelection() const {
  int index = GetItemIndex();
  return index >= 0 && index < rowCount_;
}

bool TAppDrawGrid::IsLastSelected() const {
  int index = GetItemIndex();
  return index >= 0 && index == rowCount_ - 1;
}

bool TAppDrawGrid::SelectFirst() {
  if (rowCount_ <= 0) return false;
  SetItemIndex(0);
  return true;
}

bool TAppDrawGrid::SelectLast() {
  if (rowCount_ <= 0) return false;
  SetItemIndex(rowCount_ - 1);
  return true;
}

// Inactive rows are stepped over like separators, so that a step never lands
// on a row it would have to step away from again.
int TAppDrawGrid::ForwardCount() const {
  // Returns how far SelectNext has to move, skipped rows included, or 0 when no selectable row
  // follows. With row 2 selected and rows 3 and 4 unselectable the result is 3. With no selection
  // the search starts at row 0.
  int current = GetItemIndex();
  if (rowCount_ < 2 || current + 1 >= rowCount_) return 0;
  int count = 0;
  for (int row = current + 1; row < rowCount_; ++row) {
    ++count;
    if (!Unselectable(row)) return count;
  }
  return 0;
}

// The mirror of ForwardCount; with no selection there is nothing before, so it returns 0.
int TAppDrawGrid::BackwardCount() const {
  int current = GetItemIndex();
  if (rowCount_ < 2 || current - 1 < 0) return 0;
  int count = 0;
  for (int row = current - 1; row >= 0; --row) {
    ++count;
    if (!Unselectable(row)) return count;
  }
  return 0;
}

bool TAppDrawGrid::SelectNext() {
  int count = ForwardCount();
  if (count != 0) SetItemIndex(GetItemIndex() + count);
  return count != 0;
}

bool TAppDrawGrid::SelectPrior() {
  int count = BackwardCount();
  if (count != 0) SetItemIndex(GetItemIndex() - count);
  return count != 0;
}

void TAppDrawGrid::SelectItem(int index, bool isDouble) {
  if (index >= 0 && index < rowCount_ && Unselectable(index)) {
    // A target that cannot be selected becomes a step to the next selectable row in the direction
    // of the move, unless the mouse button has been held longer than kHoldMs.
    if (MouseDownTime != 0 && GetTickCount64() - MouseDownTime > kHoldMs) return;
    if (ItemIndex < index) {
      SelectNext();
    } else {
      SelectPrior();
    }
    return;
  }
  // Choosing the current row again does nothing, except for a double click or with a modifier key
  // down, where the click is reported once more.
  if (index == ItemIndex && index == row_ && !isDouble && !AnyModifierDown()) return;
  BeginChange();
  // Set before SetRow, whose GridClick calls SelectItem again. That nested call finds the row
  // already current and returns, or, with a modifier key down, gets past the test but posts no
  // click because a change is already open.
  ItemIndex = index;
  TXMLNode* list = List();
  // Remembered so that LoadItems can find the same node after a reordering.
  selectedRef_ = list && index >= 0 && index < list->Count() ? list->Items(index)->RefNumber() : 0;
  if (ItemIndex >= 0 && ItemIndex < rowCount_ && row_ != ItemIndex) SetRow(ItemIndex);
  Repaint();
  // This method has opened one change itself, so a count of 2 or more means that a caller is in
  // the middle of a larger one; the selection then moves without a click.
  if (ChangeCount < 2) InternalClick(isDouble);
  EndChange();
}

// Scrolls no further than needed to show the whole row. With rows of 24, a viewport of 100 and
// value 0, row 5 ends at 144, so the value becomes 44. GridClick runs even when the row is
// unchanged, and the row must be checked by the caller.
void TAppDrawGrid::SetRow(int row) {
  row_ = row;
  int h = viewport()->height();
  int value = verticalScrollBar()->value();
  if (row * itemHeight_ < value) {
    verticalScrollBar()->setValue(row * itemHeight_);
  } else if ((row + 1) * itemHeight_ > value + h) {
    verticalScrollBar()->setValue((row + 1) * itemHeight_ - h);
  }
  GridClick();
}

void TAppDrawGrid::GridClick() {
  if (row_ < 0 || row_ >= rowCount_) return;
  // Pressing or dragging the mouse on an unselectable row puts row_ back on the selected row, if
  // there is one. Keys arrive with MouseDownTime 0 and go on to SelectItem, which steps over the
  // row.
  if (Unselectable(row_) && MouseDownTime != 0) {
    int index = GetItemIndex();
    if (index >= 0) row_ = index;
    Repaint();
    return;
  }
  // mouseDoubleClickEvent compares against this time.
  LastClickTime = GetTickCount64();
  SelectItem(row_, false);
}

void TAppDrawGrid::ScrollToItem(int index) {
  if (rowCount_ <= 0) return;
  if (index < 0) index = GetItemIndex();
  if (index >= rowCount_) index = rowCount_ - 1;
  // Puts the row near the middle: a height of 240 holds 10 rows of 24, so index 20 gives top row
  // 15. Rows near the start give 0.
  int top = std::max(0, index - (height() / std::max(1, itemHeight_)) / 2);
  if (top != TopRow()) SetTopRow(top);
}

void TAppDrawGrid::SetHoverIndex(int row) {
  // Unselectable rows do not light up; the pointer over one counts as over no row.
  if (row < 0 || (row < rowCount_ && Unselectable(row))) row = -1;
  if (row == HoverIndex) return;
  HoverIndex = row;
  if (hotTrack_) Repaint();
}

// ---- click delivery ------------------------------------------------------------

void TAppDrawGrid::InternalClick(bool isDouble) {
  // Records the clicked row and its node, then posts a command instead of calling the handler, so
  // the handler runs after the present selection change has finished. ClickGuard keeps a click
  // from starting another one inside this method.
  if (!OnItemClick || ClickGuard != 0) return;
  ++ClickGuard;
  ClickIsDouble = isDouble;
  int index = GetItemIndex();
  ClickIndex = index >= 0 && index < rowCount_ ? index : -1;
  clickNodeRef_ = 0;
  TXMLNode* list = List();
  if (list && ClickIndex >= 0 && ClickIndex < list->Count())
    clickNodeRef_ = list->Items(ClickIndex)->RefNumber();
  Repaint();
  PostCommand(this, isDouble ? kCodeDoubleClick : kCodeClick, kPostCount);
  --ClickGuard;
}

void TAppDrawGrid::HandleCommand(int code, int count) {
  switch (code) {
    case kCodeRepaint:
      // A command is posted again with a lower count until it reaches 0, which delays the action
      // by that many further events. A count of 2 passes through here three times: 2, 1 and 0.
      if (count > 0) {
        PostCommand(this, code, count - 1);
      } else {
        Repaint();
      }
      break;
    case kCodeFixedColor:
      if (count > 0) {
        PostCommand(this, code, count - 1);
      } else {
        ApplyFixedColor(true);
      }
      break;
    case kCodeClick:
    case kCodeDoubleClick:
      if (ClickIndex < 0) return;
      if (count > 0) {
        PostCommand(this, code, count - 1);
        return;
      }
      // The clicked entry may have been freed by a reload since the click.
      if (clickNodeRef_ != 0 && ClickNode() == nullptr) {
        ClickIndex = -1;
        return;
      }
      // Valid for the handler during the call and reset afterwards. Clearing ClickIndex ends the
      // click, so a click command arriving later finds nothing pending and returns.
      ClickIsDouble = code == kCodeDoubleClick;
      if (OnItemClick) OnItemClick(this);
      ClickIsDouble = false;
      ClickIndex = -1;
      clickNodeRef_ = 0;
      break;
    default:
      break;
  }
}

bool TAppDrawGrid::event(QEvent* event) {
  if (event->type() == CommandEvent::EventType()) {
    auto* command = static_cast<CommandEvent*>(event);
    // The event's parameter carries the count still to go.
    HandleCommand(static_cast<int>(command->Code()), static_cast<int>(command->Param()));
    return true;
  }
  // A list with rows takes Up and Down before the page around it scrolls.
  if (rowCount_ > 0 && ClaimShortcutOverride(event, [](const QKeyEvent& key) {
        return (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) &&
               !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      }))
    return true;
  return QAbstractScrollArea::event(event);
}

// ---- row kinds -----------------------------------------------------------------

bool TAppDrawGrid::IsSeparator(int) const {
  // Defaults for a plain list without special rows. TOrvDrawGrid supplies its own IsSeparator,
  // HasSeparatorIn and GetItemColors.
  return false;
}
bool TAppDrawGrid::IsInactive(int) const {
  return false;
}
bool TAppDrawGrid::HasSeparatorIn(int, int) const {
  return false;
}
bool TAppDrawGrid::IsItemFlagged(int) const {
  return false;
}
void TAppDrawGrid::ApplyStyle(int) {}
void TAppDrawGrid::GetItemColors(TColor&, TColor&, int, int) {}

void TAppDrawGrid::UpdateItemState() {
  // The first test that holds wins. Entries 0 and 6 are equal when DrawCellItem starts a row; once
  // they differ, the row counts as having colours of its own (state 0). After that come inactive,
  // separator, selected, hovered and ordinary, so a selected row under the pointer keeps its
  // selection colours.
  if (Colors[0] != Colors[6]) {
    ItemState = 0;
  } else if (IsInactive(DrawRow)) {
    ItemState = 2;
  } else if (IsSeparator(DrawRow)) {
    ItemState = 1;
  } else if (DrawRow == GetItemIndex()) {
    ItemState = 5;
  } else if (hotTrack_ && DrawRow == HoverIndex) {
    ItemState = 4;
  } else {
    ItemState = 3;
  }
}

std::string TAppDrawGrid::GetItemText(TXMLNode* node) {
  std::string text;
  // Text from the handler wins, even for a row without a node. An empty answer falls back to the
  // node's title, name and text in this order, then to its own text.
  if (OnGetText) text = OnGetText(this, node);
  if (!text.empty() || !node) return text;
  for (const char* path : {"title", "name", "text"}) {
    text = node->GetPathTextA(path);
    if (!text.empty()) return text;
  }
  return node->GetTextA();
}

// ---- colours and drawing helpers ---------------------------------------------------

void TAppDrawGrid::SetItemColor(int state, TColor color) {
  // State must be 0..5; a larger one would reach the text colours, which start at entry 6.
  Colors[state] = color;
  Repaint();
}

void TAppDrawGrid::SetItemFontColor(int state, TColor color) {
  Colors[6 + state] = color;
  Repaint();
}

TColor TAppDrawGrid::GetItemColor() const {
  // When the hover colour equals the ordinary background, hovering would not show, so a tenth of
  // the selected background is mixed in. White with 0xFF0000 gives red and green 230 and blue 255.
  if (hotTrack_ && ItemState == 4 && Colors[4] == Colors[3])
    return BlendColors(Colors[4], Colors[5], 0.9);
  return Colors[ItemState];
}

TColor TAppDrawGrid::GetItemFontColor() const {
  return Colors[6 + ItemState];
}

TColor TAppDrawGrid::GetItemMixColor(double ratio) const {
  // Ratio 0 gives the row's background and 1 its text colour.
  return BlendColors(GetItemFontColor(), GetItemColor(), ratio);
}

void TAppDrawGrid::FillItemBackground(TColor color) {
  if (!canvas_) return;
  if (color == clDefault) color = GetItemColor();
  canvas_->fillRect(QRect(DrawRect.left, DrawRect.top, DrawRect.Width(), DrawRect.Height()),
                    ToQColor(color));
}

void TAppDrawGrid::DrawItemBox(const TRect& rect, TColor background, TColor border) {
  if (!canvas_) return;
  // With both colours default the box is a plain fill in the row's colour. A given background with
  // a default border gets a frame in the text colour.
  if (background == clDefault) {
    background = GetItemColor();
    if (border == clDefault) border = background;
  } else if (border == clDefault) {
    border = GetItemFontColor();
  }
  QRect r(rect.left, rect.top, rect.Width(), rect.Height());
  canvas_->save();
  if (border == background) {
    canvas_->fillRect(r, ToQColor(background));
  } else {
    canvas_->setBrush(ToQColor(background));
    canvas_->setPen(QPen(ToQColor(border), 1));
    // A pen of width 1 covers one pixel more than the rectangle's size, so a box 10 wide is drawn
    // as 9.
    canvas_->drawRect(r.adjusted(0, 0, -1, -1));
  }
  canvas_->restore();
}

// X counts from the left edge of the row, and the text is centred vertically: text 16 high in a
// row of 30 starts 7 below the top. The returned rectangle encloses the text, so its right edge
// tells where a following piece can start. A font size of 0 or less keeps the present font.
TRect TAppDrawGrid::DrawItemText(const std::string& text, int x, TColor color, int fontSize) {
  if (!canvas_) return {};
  if (color == clDefault) color = GetItemFontColor();
  QFont saved = canvas_->font();
  if (fontSize > 0) {
    QFont f = saved;
    f.setPointSize(fontSize);
    canvas_->setFont(f);
  }
  canvas_->setPen(ToQColor(color));
  QFontMetrics fm(canvas_->font());
  QString s = QString::fromStdString(text);
  int w = fm.horizontalAdvance(s);
  int h = fm.height();
  int left = DrawRect.left + x;
  int top = DrawRect.top + (DrawRect.Height() - h) / 2;
  canvas_->drawText(left, top + fm.ascent(), s);
  if (fontSize > 0) canvas_->setFont(saved);
  return {left, top, left + w, top + h};
}

TRect TAppDrawGrid::DrawSvgIcon(const std::string& svg, const TRect& rect, TColor iconColor,
                                TColor background) {
  if (iconColor == clDefault) iconColor = GetItemFontColor();
  if (background == clDefault) background = GetItemColor();
  if (svg.empty() || !canvas_) return {};
  if (rect.Width() <= 0 || rect.Height() <= 0) return rect;
  QImage picture(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
  // clNone leaves the picture transparent, so what is already painted in the row shows around the
  // icon.
  picture.fill(background == clNone ? QColor(Qt::transparent) : ToQColor(background));
  RenderSvgCentred(RecolorSvg(svg, iconColor), picture);
  canvas_->drawImage(QPoint(rect.left, rect.top), picture);
  return rect;
}

void TAppDrawGrid::SetFontBold(bool bold) {
  if (!canvas_) return;
  // The setting lasts for the rest of the row; DrawCellItem restores the painter before the next
  // one.
  QFont f = canvas_->font();
  f.setBold(bold);
  canvas_->setFont(f);
}

// ---- look ------------------------------------------------------------------------

TColor TAppDrawGrid::Color() const {
  // With a fixed colour the list follows the scheme and color_ is left unused until the flag is
  // cleared.
  return fixedColor_ ? ListBackgroundColor() : color_;
}

void TAppDrawGrid::SetColor(TColor color) {
  color_ = color;
  Repaint();
}

void TAppDrawGrid::SetFixedColor(bool flag) {
  if (flag == fixedColor_) return;
  fixedColor_ = flag;
  if (isVisible() && parentWidget()) Repaint();
}

void TAppDrawGrid::ApplyTheme(int mode) {
  // Mode 0 keeps the present flag. A negative mode clears it and leaves the colour table as it
  // was.
  if (mode > 0) fixedColor_ = true;
  if (mode < 0) fixedColor_ = false;
  if (!fixedColor_) return;
  Colors[1] = Colors[3] = ListBackgroundColor();
  Colors[7] = Colors[9] = ListTextColor();
  Colors[2] = ListBackgroundColor();
  // Inactive rows get text that is 65 percent background: black on white becomes grey 166.
  Colors[8] = BlendColors(ListBackgroundColor(), ListTextColor(), 0.65);
  Colors[4] = ListHotBackgroundColor();
  Colors[10] = ListHotTextColor();
  Colors[5] = ListSelectedBackgroundColor();
  Colors[11] = ListSelectedTextColor();
  Repaint();
}

void TAppDrawGrid::ApplyFixedColor(bool force) {
  if (fixedColor_ && force) {
    // Copies the scheme's background into color_, so the list keeps that colour if the flag is
    // cleared later.
    color_ = ListBackgroundColor();
    Repaint();
  }
}

void TAppDrawGrid::PostApplyFixedColor() {
  PostCommand(this, kCodeFixedColor, kPostCount);
}

void TAppDrawGrid::SetHotTrack(bool on) {
  if (on == hotTrack_) return;
  hotTrack_ = on;
  Repaint();
}

void TAppDrawGrid::SetItemHeight(int height) {
  // At least one pixel, and the scroll range is recomputed because it depends on the height.
  itemHeight_ = std::max(1, height);
  UpdateScrollRange();
  Repaint();
}

std::string TAppDrawGrid::FontName() const {
  QString name = drawFont_.family();
  if (name.isEmpty()) name = font().family();
  return name.toStdString();
}

void TAppDrawGrid::SetFontName(const std::string& name) {
  if (name.empty()) return;
  QFont f = font();
  // The name goes to the widget's font and to drawFont_, the one rows are painted with;
  // SetFontSize does the same, so the two stay in step.
  f.setFamily(QString::fromStdString(name));
  setFont(f);
  drawFont_.setFamily(f.family());
  Repaint();
}

int TAppDrawGrid::FontSize() const {
  return drawFont_.pointSize();
}

void TAppDrawGrid::SetFontSize(int size) {
  if (size <= 0) return;
  QFont f = font();
  f.setPointSize(size);
  setFont(f);
  drawFont_.setPointSize(size);
  Repaint();
}

void TAppDrawGrid::Repaint() {
  viewport()->update();
}

// ---- painting and input ------------------------------------------------------------

int TAppDrawGrid::RowAt(int y) const {
  int row = (y + verticalScrollBar()->value()) / std::max(1, itemHeight_);
  // The test on y is needed while dragging above the viewport: -10 / 24 is 0 in integer division
  // and would pass for row 0. The space below the last row gives -1.
  return y >= 0 && row < rowCount_ ? row : -1;
}

void TAppDrawGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), ToQColor(Color()));
  // During a change the background alone is painted, so a half-loaded list does not show.
  if (IsChanging()) return;
  // The first paint after a change of width shows just the background and asks for another, which
  // draws the rows.
  if (width() != LastWidth) {
    LastWidth = width();
    Repaint();
    return;
  }
  if (!OnItemDraw) return;
  int offset = verticalScrollBar()->value();
  // Starts with the row at the top edge, which may be cut off: offset 50 with rows of 24 gives row
  // 2 at -2. The loop stops below the viewport, so the cost depends on its height and not on the
  // row count.
  int first = offset / std::max(1, itemHeight_);
  for (int row = first; row < rowCount_; ++row) {
    int top = row * itemHeight_ - offset;
    if (top >= viewport()->height()) break;
    DrawCellItem(painter, row, {0, top, viewport()->width(), top + itemHeight_});
  }
  if (hasFocus()) DrawFocusMark(painter, FocusRect());
}

QRect TAppDrawGrid::FocusRect() const {
  // The row the keyboard moves, or the whole list while it has none.
  if (row_ < 0 || row_ >= rowCount_) return viewport()->rect();
  const int top = row_ * itemHeight_ - verticalScrollBar()->value();
  return QRect(0, top, viewport()->width(), itemHeight_);
}

void TAppDrawGrid::DrawCellItem(QPainter& painter, int row, const TRect& rect) {
  DrawRow = row;
  DrawRect = rect;
  DrawItem = DrawNode = nullptr;
  if (listRef_ != 0) {
    TXMLNode* list = List();
    // A bound list may have been freed or shortened since loading; such rows stay blank. Without a
    // bound list the handler is called with a null node and works from DrawRow.
    if (!list || row >= list->Count()) return;
    DrawItem = DrawNode = list->Items(row);
  }
  // Drops the colours a handler may have set for the previous row, before UpdateItemState looks at
  // them.
  Colors[0] = Colors[6] = 0;
  painter.save();
  painter.setFont(drawFont_);
  canvas_ = &painter;
  UpdateItemState();
  OnItemDraw(this);
  canvas_ = nullptr;
  painter.restore();
}

void TAppDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  PostCommand(this, kCodeRepaint, kPostCount);
}

void TAppDrawGrid::mousePressEvent(QMouseEvent* event) {
  // Set before SetRow, since GridClick and SelectItem read it to tell the mouse from the keyboard.
  MouseDownTime = GetTickCount64();
  int row = RowAt(event->position().toPoint().y());
  if (row >= 0) SetRow(row);
}

void TAppDrawGrid::mouseReleaseEvent(QMouseEvent*) {
  MouseDownTime = 0;
}

void TAppDrawGrid::mouseDoubleClickEvent(QMouseEvent*) {
  // Qt sends this event in place of the second press, so the time is set here too. If the last
  // selection is older than kDoubleClickMs, the event does not count as a double click on a row
  // and refreshes the fixed colour instead.
  MouseDownTime = GetTickCount64();
  if (GetTickCount64() - LastClickTime > kDoubleClickMs) {
    ApplyFixedColor(true);
    return;
  }
  SelectItem(row_, true);
}

void TAppDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  int row = RowAt(event->position().toPoint().y());
  SetHoverIndex(row);
  // Moving with a button held drags the selection along, one call for each change of row.
  if (event->buttons() != Qt::NoButton && row >= 0 && row != row_) SetRow(row);
}

void TAppDrawGrid::leaveEvent(QEvent* event) {
  SetHoverIndex(-1);
  QAbstractScrollArea::leaveEvent(event);
}

void TAppDrawGrid::wheelEvent(QWheelEvent* event) {
  if (WheelThreshold > 0) {
    int delta = event->angleDelta().y();
    // Slows the wheel down: with threshold 4, four events of the same delta are swallowed and the
    // fifth scrolls. A different delta, such as a reversed direction, starts the count again.
    // Swallowed events are accepted so that the page around the list does not scroll instead.
    if (delta != WheelLastDelta) {
      WheelLastDelta = delta;
      WheelCount = 0;
    }
    ++WheelCount;
    if (WheelCount <= WheelThreshold) {
      event->accept();
      return;
    }
    WheelCount = 0;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void TAppDrawGrid::keyPressEvent(QKeyEvent* event) {
  if (rowCount_ <= 0) return QAbstractScrollArea::keyPressEvent(event);
  // At least 1, so the page keys still move in a viewport lower than one row.
  int page = std::max(1, VisibleRowCount());
  int row = row_;
  switch (event->key()) {
    case Qt::Key_Up:
      row = std::max(0, row_ - 1);
      break;
    case Qt::Key_Down:
      row = std::min(rowCount_ - 1, row_ + 1);
      break;
    case Qt::Key_PageUp:
      row = std::max(0, row_ - page);
      break;
    case Qt::Key_PageDown:
      row = std::min(rowCount_ - 1, row_ + page);
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = rowCount_ - 1;
      break;
    default:
      return QAbstractScrollArea::keyPressEvent(event);
  }
  // The current row of a list with nothing selected is where a key lands
  // first: it selects that row too (the only row of a list has no other).
  if (row != row_ || GetItemIndex() < 0) SetRow(row);
}

void TAppDrawGrid::focusInEvent(QFocusEvent* event) {
  if (!isVisible() || !isEnabled() || focusPolicy() == Qt::NoFocus) return;
  QAbstractScrollArea::focusInEvent(event);
  // The focus mark is part of the painted picture, so gaining or losing focus needs a repaint.
  Repaint();
}

void TAppDrawGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  Repaint();
}

// ---- TOrvDrawGrid ------------------------------------------------------------------

TOrvDrawGrid::TOrvDrawGrid(QWidget* parent) : TAppDrawGrid(parent) {
  WheelThreshold = 8;
}

bool TOrvDrawGrid::IsSeparator(int row) const {
  // SeparatorRows lists the numbers with a comma on both sides, as in ",3,17,". Searching for
  // ",7," therefore does not hit the 17.
  return SeparatorRows.find("," + std::to_string(row) + ",") != std::string::npos;
}

bool TOrvDrawGrid::HasSeparatorIn(int fromRow, int toRow) const {
  // Both ends are included; a range whose end lies before its start gives false.
  for (int row = fromRow; row <= toRow; ++row)
    if (IsSeparator(row)) return true;
  return false;
}

void TOrvDrawGrid::GetItemColors(TColor& background, TColor& text, int flags, int kind) {
  // The selected row overrides kind and flags: white on blue in bold. The other rows reset the
  // bold setting.
  if (DrawRow == GetItemIndex()) {
    background = 0xFF0000;
    text = 0xFFFFFF;
    SetFontBold(true);
    return;
  }
  SetFontBold(false);
  background = Color();
  struct TKindColors {
    TColor background, text, flagged;
  };
  static constexpr std::array<TKindColors, 5> kKinds = {{{0xFFFFFF, 0x000000, 0xFFE7E7},
                                                         {0, 0, 0},
                                                         {0xDCF5F5, 0x000000, 0xFFF5F5},
                                                         {0x303030, 0xFFFFFF, 0x803030},
                                                         {0x303030, 0xDCF5F5, 0x803030}}};
  // Kind 1 and kinds outside 0..4 keep the list's own background and leave the text colour as
  // passed in.
  if (kind < 0 || kind > 4 || kind == 1) return;
  const TKindColors& k = kKinds[kind];
  // Bit 0 chooses the flagged background and bit 1 grey text: kind 0 with flags 3 gives 0x808080
  // on 0xFFE7E7.
  background = (flags & 1) ? k.flagged : k.background;
  text = (flags & 2) ? 0x808080 : k.text;
}

void TOrvDrawGrid::ApplyFontSize(int size) {
  if (ListStyle == 0) {
    ApplyPlainFontSize(size);
    return;
  }
  if (ListStyle != 1 && ListStyle != 2) return;
  // A quarter larger, cut to a whole number: 10 becomes 12. "Hg" has a tall letter and one with a
  // descender, so its box, enlarged by a fifth, gives the row height.
  SetFontSize(size * 125 / 100);
  int h = RoundEven(QFontMetrics(drawFont_).boundingRect("Hg").height() * 1.2);
  SetItemHeight(h);
  // Style 1 makes the widget as high as its rows together, so the list shows them without
  // scrolling.
  if (ListStyle == 1) resize(width(), RowCount() * h);
}

void TOrvDrawGrid::ApplyPlainFontSize(int size) {
  if (size <= 0) return;
  SetFontSize(size);
  constexpr int kLeastRowHeight = 24;
  // Measured after SetFontSize has changed the widget's font. A font height of 16 needs 19 and
  // gets the least height 24; a height of 25 gets 30.
  const int needed = QFontMetrics(font()).height() * 6 / 5;
  SetItemHeight(std::max(kLeastRowHeight, needed));
}

}  // namespace orv
