#include "drawing/FocusMark.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QPainter>
#include <QPen>

namespace orv {

namespace {

// The width of the mark's white frame.
constexpr int kMarkWidth = 3;

// One edge of the scroll area's mark: draws its part of the mark round the
// whole area.
class TMarkEdge : public QWidget {
 public:
  explicit TMarkEdge(QWidget* area) : QWidget(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.translate(-pos());
    DrawFocusMark(painter, parentWidget()->rect());
  }
};

}  // namespace

TFocusMarkedScrollArea::TFocusMarkedScrollArea(QWidget* parent) : QScrollArea(parent) {
  for (QWidget*& edge : edges_) edge = new TMarkEdge(this);
}

void TFocusMarkedScrollArea::ShowMark(bool shown) {
  for (QWidget* edge : edges_) {
    edge->setVisible(shown);
    if (shown) edge->raise();
  }
}

void TFocusMarkedScrollArea::focusInEvent(QFocusEvent* event) {
  QScrollArea::focusInEvent(event);
  ShowMark(true);
}

void TFocusMarkedScrollArea::focusOutEvent(QFocusEvent* event) {
  QScrollArea::focusOutEvent(event);
  ShowMark(false);
}

void TFocusMarkedScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const int w = width();
  const int h = height();
  edges_[0]->setGeometry(0, 0, w, kMarkWidth);
  edges_[1]->setGeometry(0, h - kMarkWidth, w, kMarkWidth);
  edges_[2]->setGeometry(0, 0, kMarkWidth, h);
  edges_[3]->setGeometry(w - kMarkWidth, 0, kMarkWidth, h);
}

void TabStopOnlyWithRows(QAbstractItemView* list) {
  QAbstractItemModel* model = list->model();
  if (model == nullptr) return;
  const Qt::FocusPolicy filled = list->focusPolicy();
  // A list being destroyed empties its model while it is a plain widget
  // already: it is no list to follow then.
  QObject* const object = list;
  const auto follow = [object, model, filled] {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr) return;
    view->setFocusPolicy(model->rowCount(view->rootIndex()) > 0 ? filled : Qt::NoFocus);
  };
  QObject::connect(model, &QAbstractItemModel::rowsInserted, list, follow);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, follow);
  QObject::connect(model, &QAbstractItemModel::modelReset, list, follow);
  follow();
}

void TFocusMarkedToolButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  DrawFocusMark(painter, rect());
}

}  // namespace orv
