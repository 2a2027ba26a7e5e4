#include "drawing/FocusMark.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QPainter>
#include <QPen>

namespace orv {

void DrawFocusMark(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  const QRect inside = rect.adjusted(1, 1, -2, -2);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawRect(inside);
  QPen dashes(Qt::black, 1, Qt::DashLine);
  painter.setPen(dashes);
  painter.drawRect(inside);
  painter.restore();
}

namespace {

// Draws the mark over its parent scroll area while that has the keyboard.
class TScrollAreaMark : public QWidget {
 public:
  explicit TScrollAreaMark(QWidget* area) : QWidget(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!parentWidget()->hasFocus()) return;
    QPainter painter(this);
    DrawFocusMark(painter, rect());
  }
};

}  // namespace

TFocusMarkedScrollArea::TFocusMarkedScrollArea(QWidget* parent)
    : QScrollArea(parent), mark_(new TScrollAreaMark(this)) {}

void TFocusMarkedScrollArea::focusInEvent(QFocusEvent* event) {
  QScrollArea::focusInEvent(event);
  mark_->raise();
  mark_->update();
}

void TFocusMarkedScrollArea::focusOutEvent(QFocusEvent* event) {
  QScrollArea::focusOutEvent(event);
  mark_->update();
}

void TFocusMarkedScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  mark_->setGeometry(rect());
  mark_->raise();
}

void TabStopOnlyWithRows(QAbstractItemView* list) {
  QAbstractItemModel* model = list->model();
  if (model == nullptr) return;
  const Qt::FocusPolicy filled = list->focusPolicy();
  const auto follow = [list, model, filled] {
    list->setFocusPolicy(model->rowCount(list->rootIndex()) > 0 ? filled : Qt::NoFocus);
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
