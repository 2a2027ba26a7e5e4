/*
 * Docks child widgets against the sides of their parent. The settings live as dynamic properties
 * on the widgets themselves, and one event-filter object per parent, found again by its name,
 * turns them into geometry. SetAlign stores the docking and starts the first pass; later passes
 * follow from events on the parent and its docked children. Each pass reads the properties afresh
 * and hands out a shrinking rectangle of free room, so the order in which the sides are served
 * decides who gets the corners.
 */
#include "platform/WidgetAlign.h"

#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace orv {
namespace {

constexpr const char* kAlignProperty = "orvAlign";
constexpr const char* kArrangerName = "orvAlignArranger";
constexpr const char* kSpacingProperty = "orvAlignSpacing";
constexpr const char* kKeepRoomProperty = "orvAlignKeepsRoom";

// Lives in the parent and arranges its docked children on the events that
// change their room.
class Arranger : public QObject {
 public:
  explicit Arranger(QWidget* parent) : QObject(parent) {
    setObjectName(kArrangerName);
    parent->installEventFilter(this);
  }

  void Watch(QWidget* child) {
    if (!child->property("orvAlignWatched").toBool()) {
      child->setProperty("orvAlignWatched", true);
      child->installEventFilter(this);
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Placing a visible child sends its Resize event at once, back through this filter; without
    // the guard the pass would start itself again from within.
    if (arranging_) return false;
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::LayoutRequest:
        if (watched == parent()) {
          if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) Arrange();
        } else if (GetAlign(static_cast<QWidget*>(watched)) != TAlign::alNone) {
          Arrange();
        }
        break;
      default:
        break;
    }
    // The event is only observed; the widget still handles it itself.
    return false;
  }

  void Arrange() {
    auto* parent = static_cast<QWidget*>(this->parent());
    arranging_ = true;
    QRect room = parent->contentsRect();
    std::vector<QWidget*> children;
    for (QObject* object : parent->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      // isHidden() is true only for a child hidden itself, so children are also placed while the
      // parent is not shown yet.
      if (child != nullptr && !child->isWindow() && !child->isHidden() &&
          GetAlign(child) != TAlign::alNone)
        children.push_back(child);
    }
    auto place = [&](TAlign align, auto before) {
      std::vector<QWidget*> side;
      for (QWidget* child : children)
        if (GetAlign(child) == align) side.push_back(child);
      // Equal positions keep the order of children(). With A at y 0, B at y 30 and a newer child
      // at y 0, the order becomes A, the new one, B.
      std::stable_sort(side.begin(), side.end(), before);
      for (QWidget* child : side) {
        const int m = child->property(kSpacingProperty).toInt();
        const QRect inner = room.adjusted(m, m, -m, -m);
        switch (align) {
          case TAlign::alTop:
            child->setGeometry(inner.left(), inner.top(), inner.width(), child->height());
            // With room from y 0, a height of 30 and a spacing of 4, the child stands at y 4 and
            // the room then starts at 38.
            room.setTop(room.top() + child->height() + 2 * m);
            break;
          case TAlign::alBottom:
            // QRect::bottom() is the last row inside, hence the + 1: in rows 0 to 99 without
            // spacing, a child 20 high goes to y 80 and leaves rows 0 to 79.
            child->setGeometry(inner.left(), inner.bottom() + 1 - child->height(), inner.width(),
                               child->height());
            room.setBottom(room.bottom() - child->height() - 2 * m);
            break;
          case TAlign::alLeft:
            child->setGeometry(inner.left(), inner.top(), child->width(), inner.height());
            room.setLeft(room.left() + child->width() + 2 * m);
            break;
          case TAlign::alRight:
            child->setGeometry(inner.right() + 1 - child->width(), inner.top(), child->width(),
                               inner.height());
            room.setRight(room.right() - child->width() - 2 * m);
            break;
          case TAlign::alClient:
            // Takes nothing from the room, so several client children get the same rectangle. The
            // sizes stop at 0 when the sides have used up the room.
            child->setGeometry(inner.left(), inner.top(), std::max(0, inner.width()),
                               std::max(0, inner.height()));
            break;
          case TAlign::alNone:
            break;
        }
      }
    };
    if (parent->property(kKeepRoomProperty).toBool()) {
      const QMargins margins = parent->contentsMargins();
      int needed = margins.top() + margins.bottom();
      int client = 0;
      for (QWidget* child : children) {
        const TAlign align = GetAlign(child);
        const int spacing = 2 * child->property(kSpacingProperty).toInt();
        if (align == TAlign::alTop || align == TAlign::alBottom)
          needed += child->height() + spacing;
        else if (align == TAlign::alClient)
          client = std::max(client, child->minimumHeight() + spacing);
      }
      needed += client;
      if (parent->minimumHeight() != needed) parent->setMinimumHeight(needed);
    }
    auto by_y = [](QWidget* a, QWidget* b) { return a->y() < b->y(); };
    // The lowest child is placed first and so keeps the bottom edge; sorting upwards would swap
    // the bottom children on each pass.
    auto by_y_down = [](QWidget* a, QWidget* b) { return a->y() > b->y(); };
    auto by_x = [](QWidget* a, QWidget* b) { return a->x() < b->x(); };
    auto by_x_right = [](QWidget* a, QWidget* b) { return a->x() > b->x(); };
    auto none = [](QWidget*, QWidget*) { return false; };
    place(TAlign::alTop, by_y);
    place(TAlign::alBottom, by_y_down);
    place(TAlign::alLeft, by_x);
    place(TAlign::alRight, by_x_right);
    place(TAlign::alClient, none);
    arranging_ = false;
  }

 private:
  bool arranging_ = false;
};

Arranger* ArrangerOf(QWidget* parent, bool create) {
  // Arranger has no Q_OBJECT, so the lookup by type accepts any QObject and the name tells it
  // apart. Searching direct children only keeps a nested widget's arranger from being taken.
  auto* arranger = parent->findChild<Arranger*>(kArrangerName, Qt::FindDirectChildrenOnly);
  if (arranger == nullptr && create) arranger = new Arranger(parent);
  return arranger;
}

}  // namespace

void SetAlign(QWidget* child, TAlign align, int spacing) {
  if (child == nullptr) return;
  child->setProperty(kAlignProperty, static_cast<int>(align));
  child->setProperty(kSpacingProperty, std::max(0, spacing));
  QWidget* parent = child->parentWidget();
  if (parent == nullptr) return;
  // Undocking needs no new arranger, but an existing one runs again so that the other children
  // take the freed room.
  Arranger* arranger = ArrangerOf(parent, align != TAlign::alNone);
  if (arranger == nullptr) return;
  arranger->Watch(child);
  arranger->Arrange();
}

TAlign GetAlign(const QWidget* child) {
  if (child == nullptr) return TAlign::alNone;
  // A widget without the property yields 0, so alNone must stay the first enumerator.
  return static_cast<TAlign>(child->property(kAlignProperty).toInt());
}

void KeepRoomForDocked(QWidget* parent) {
  if (parent == nullptr) return;
  parent->setProperty(kKeepRoomProperty, true);
  ArrangerOf(parent, true)->Arrange();
}

void ArrangeAligned(QWidget* parent) {
  if (parent == nullptr) return;
  if (Arranger* arranger = ArrangerOf(parent, false)) arranger->Arrange();
}

}  // namespace orv
