#pragma once

#include <QAbstractScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "drawing/Colors.h"
#include "foundation/Rect.h"

class QPainter;

namespace orv {

class TXMLNode;

// An owner-drawn one-column item list. Its rows stand for the children of a
// bound XML node (or for a plain count), are painted by OnItemDraw in one of
// six colour states, and a selection change is reported through OnItemClick
// a few event-loop turns later, once the paints and events already waiting
// have run. Separator and inactive rows cannot be selected and are stepped
// over.
class TAppDrawGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using TItemEvent = std::function<void(TAppDrawGrid* sender)>;
  using TOnGetItemText = std::function<std::string(TAppDrawGrid* sender, TXMLNode* xml)>;

  // Posted codes handled by the grid (parameter: loop turns still to wait).
  static constexpr int kCodeClick = 1001;
  static constexpr int kCodeDoubleClick = 1002;
  static constexpr int kCodeFixedColor = 2000;
  static constexpr int kCodeRepaint = 4000;
  static constexpr int kPostCount = 3;
  static constexpr int64_t kDoubleClickMs = 400;
  static constexpr int64_t kHoldMs = 3000;

  explicit TAppDrawGrid(QWidget* parent = nullptr);

  // Colour table: 0..5 backgrounds of states 0..5, 6..11 their text colours.
  std::array<TColor, 12> Colors{};
  int LastWidth = -1;
  bool ClickIsDouble = false;
  int ClickIndex = -1;
  int ClickGuard = 0;
  // The row being painted and its rectangle, entry and state.
  TRect DrawRect;
  TXMLNode* DrawNode = nullptr;
  TXMLNode* DrawItem = nullptr;
  int DrawRow = 0;
  int ItemState = 3;
  int ItemIndex = 0;
  int HoverIndex = -1;
  int ChangeCount = 0;
  int WheelCount = 0;
  int WheelLastDelta = 0;
  int WheelThreshold = 4;
  int64_t MouseDownTime = 0;
  int64_t LastClickTime = 0;

  TOnGetItemText OnGetText;
  TItemEvent OnItemDraw;
  TItemEvent OnItemClick;

  // The painter of the row being drawn (nil outside OnItemDraw).
  QPainter* Canvas() const { return canvas_; }

  // ---- rows and binding ---------------------------------------------------
  int RowCount() const { return rowCount_; }
  // The platform's current row (the one the keyboard moves).
  int Row() const { return row_; }
  int TopRow() const;
  void SetTopRow(int row);
  int VisibleRowCount() const;
  // The bound list, or nil when none is bound or it has been freed.
  TXMLNode* List() const;
  void Load(int count, int itemIndex);
  // Binds List's children as rows; ItemIndex -2 keeps the current node.
  void LoadItems(TXMLNode* list, int itemIndex);
  TXMLNode* GetSelectedNode() const;
  // The entry clicked, valid while OnItemClick runs; nil when it is gone.
  TXMLNode* ClickNode() const;
  TXMLNode* ClickItem() const { return ClickNode(); }

  // ---- selection -----------------------------------------------------------
  int GetItemIndex() const;
  void SetItemIndex(int index) { SelectItem(index, false); }
  void SelectItem(int index, bool isDouble);
  bool HasSelection() const;
  bool IsLastSelected() const;
  bool SelectFirst();
  bool SelectLast();
  bool HasNext() const { return ForwardCount() != 0; }
  bool HasPrior() const { return BackwardCount() != 0; }
  bool SelectNext();
  bool SelectPrior();
  void ScrollToItem(int index);
  void SetHoverIndex(int row);

  void BeginChange() { ++ChangeCount; }
  void EndChange() { --ChangeCount; }
  bool IsChanging() const { return ChangeCount > 0; }

  // ---- row kinds (overridable) ---------------------------------------------
  virtual bool IsSeparator(int row) const;
  virtual bool IsInactive(int row) const;
  virtual bool HasSeparatorIn(int fromRow, int toRow) const;
  virtual bool IsItemFlagged(int row) const;
  virtual void UpdateItemState();
  virtual std::string GetItemText(TXMLNode* node);
  virtual void ApplyStyle(int style);
  virtual void GetItemColors(TColor& background, TColor& text, int flags, int kind);
  virtual void ApplyTheme(int mode);

  // ---- drawing helpers for OnItemDraw ---------------------------------------
  void SetItemColor(int state, TColor color);
  void SetItemFontColor(int state, TColor color);
  void SetItemState(int state) { ItemState = state; }
  TColor GetItemColor() const;
  TColor GetItemFontColor() const;
  TColor GetItemMixColor(double ratio) const;
  bool IsDrawItemSelected() const { return DrawRow == GetItemIndex(); }
  void FillItemBackground(TColor color);
  void DrawItemBox(const TRect& rect, TColor background, TColor border);
  TRect DrawItemText(const std::string& text, int x, TColor color, int fontSize);
  TRect DrawSvgIcon(const std::string& svg, const TRect& rect, TColor iconColor, TColor background);
  void SetFontBold(bool bold);

  // ---- look -----------------------------------------------------------------
  bool FixedColor() const { return fixedColor_; }
  void SetFixedColor(bool flag);
  void ApplyFixedColor(bool force);
  void PostApplyFixedColor();
  // The list background of the scheme while FixedColor is set.
  TColor Color() const;
  void SetColor(TColor color);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);
  std::string FontName() const;
  void SetFontName(const std::string& name);
  int FontSize() const;
  void SetFontSize(int size);
  // Repaints the rows (after fitting the column to the width).
  void Repaint();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Where the focus mark stands while the keyboard is on the list.
  QRect FocusRect() const;

  // The platform grid's click notification: after the current row moved.
  void GridClick();
  void SetRow(int row);
  void SetRowCount(int count);
  int RowAt(int y) const;
  void InternalClick(bool isDouble);
  void HandleCommand(int code, int count);
  int ForwardCount() const;
  int BackwardCount() const;
  bool Unselectable(int row) const { return IsSeparator(row) || IsInactive(row); }
  void DrawCellItem(QPainter& painter, int row, const TRect& rect);
  void UpdateScrollRange();

  QFont drawFont_;

 private:
  int rowCount_ = 0;
  int row_ = -1;
  int itemHeight_ = 24;
  uint64_t listRef_ = 0;
  uint64_t clickNodeRef_ = 0;
  uint64_t selectedRef_ = 0;
  bool hotTrack_ = true;
  bool fixedColor_ = false;
  TColor color_ = clWhite;
  QPainter* canvas_ = nullptr;
};

// The item lists of the product: separator rows as a comma list and the
// font rules of its list styles.
class TOrvDrawGrid : public TAppDrawGrid {
 public:
  explicit TOrvDrawGrid(QWidget* parent = nullptr);

  // 0 plain list, 1 height follows rows, 2 enlarged font, 3 course item
  // list, 4 media list.
  int ListStyle = 0;
  // Separator rows, each number enclosed in commas (",3,7,").
  std::string SeparatorRows;

  bool IsSeparator(int row) const override;
  bool HasSeparatorIn(int fromRow, int toRow) const override;
  void GetItemColors(TColor& background, TColor& text, int flags, int kind) override;
  // The text size of the list's style: a plain list and the styles 1 and 2
  // take it with rows to match; the others are sized by their owners.
  void ApplyFontSize(int size);
  // The rows' text in Size, each row as tall as its text with a little air
  // and never lower than the grid's own 24 pixels.
  void ApplyPlainFontSize(int size);
};

}  // namespace orv
