#include "drawing/FocusMark.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <array>

namespace orv {

namespace {

// The width of the mark's white frame.
constexpr int kMarkWidth = 3;

// One edge of a control's mark: draws its part of the mark round the whole
// control.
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

// The four strips of a control's mark: shown while the control has the
// keyboard, laid over its edges. Following, it watches the control's events
// itself; else its owner tells it.
class TFocusEdges : public QObject {
 public:
  TFocusEdges(QWidget* control, bool following) : QObject(control) {
    for (QWidget*& edge : edges_) edge = new TMarkEdge(control);
    if (following) control->installEventFilter(this);
    Place(control->size());
  }

  void Show(bool shown) {
    for (QWidget* edge : edges_) {
      edge->setVisible(shown);
      if (shown) edge->raise();
    }
  }
  void Place(const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    edges_[0]->setGeometry(0, 0, w, kMarkWidth);
    edges_[1]->setGeometry(0, h - kMarkWidth, w, kMarkWidth);
    edges_[2]->setGeometry(0, 0, kMarkWidth, h);
    edges_[3]->setGeometry(w - kMarkWidth, 0, kMarkWidth, h);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        Show(event->type() == QEvent::FocusIn);
        break;
      case QEvent::Resize:
        Place(static_cast<QResizeEvent*>(event)->size());
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::array<QWidget*, 4> edges_{};
};

void MarkFocusAtEdges(QWidget* control) {
  new TFocusEdges(control, true);
}

TFocusMarkedScrollArea::TFocusMarkedScrollArea(QWidget* parent)
    : QScrollArea(parent), edges_(new TFocusEdges(this, false)) {}

void TFocusMarkedScrollArea::focusInEvent(QFocusEvent* event) {
  QScrollArea::focusInEvent(event);
  edges_->Show(true);
}

void TFocusMarkedScrollArea::focusOutEvent(QFocusEvent* event) {
  QScrollArea::focusOutEvent(event);
  edges_->Show(false);
}

void TFocusMarkedScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  edges_->Place(event->size());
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
