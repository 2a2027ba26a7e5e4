#pragma once

// The mark a drawn control shows while the keyboard is on it (drawn by
// DrawFocusMark of platform/KeyboardMark.h), a tool button that draws it over
// the style's own, for buttons whose colours hide
// what the style draws, and a scroll area that shows it round its view.

#include <QScrollArea>
#include <QToolButton>

#include "platform/KeyboardMark.h"

class QAbstractItemView;
class QPainter;
class QRect;

namespace orv {

class TFocusEdges;

// A list is a Tab stop only while it holds rows. An empty list offers the
// keyboard nothing to do and has no row to mark, so Tab passes it by; its
// first row makes it a stop again, as it was before.
void TabStopOnlyWithRows(QAbstractItemView* list);

// While Control has the keyboard the mark stands over its four edges, on
// strips laid over them that let the pointer through: for a control whose
// view covers what the style draws round it.
void MarkFocusAtEdges(QWidget* control);

class TFocusMarkedToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A scroll area the keyboard scrolls (arrows, page keys) where nothing
// inside it takes the keyboard: while it has the keyboard the mark stands
// over its four edges; its view keeps its whole size.
class TFocusMarkedScrollArea : public QScrollArea {
 public:
  explicit TFocusMarkedScrollArea(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The mark's four strips, over the view's edges; they let the pointer
  // through and cover nothing while hidden.
  TFocusEdges* edges_ = nullptr;
};

}  // namespace orv
