/*
 * Keeps the keyboard away from the widgets around a page while that page is shown. An event filter
 * on the page turns its show and hide events into Cover and Uncover, and covering_ makes a
 * repeated call of either do nothing. Cover either disables the siblings and moves the focus,
 * noting both for Uncover to restore, or filters key events through the application object. The
 * static queries keep no list of covers; they look for a covering page among the children of a
 * parent.
 */
#include "shell/WindowCover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <algorithm>

namespace orv {

namespace {

// The cover of Page when it covers its parent now; null otherwise.
const TWindowCover* CoverOf(const QObject* page) {
  if (!page->isWidgetType()) return nullptr;
  const auto* cover = page->findChild<TWindowCover*>(QString(), Qt::FindDirectChildrenOnly);
  return cover != nullptr && cover->IsCovering() ? cover : nullptr;
}

bool IsTabStop(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
         widget->focusProxy() == nullptr;
}

}  // namespace

TWindowCover::TWindowCover(QWidget* page, Beneath beneath)
    : QObject(page), page_(page), beneath_(beneath) {
  page_->installEventFilter(this);
  if (QWidget* parent = page_->parentWidget()) parent->installEventFilter(this);
  if (page_->isVisible()) Cover();
}

TWindowCover::~TWindowCover() {
  Uncover();
}

bool TWindowCover::IsCovered(const QWidget* widget) {
  for (const QWidget* up = widget; up != nullptr && !up->isWindow(); up = up->parentWidget()) {
    // A widget that is no window has a parent, so parentWidget() is not null here. A button in a
    // panel beside the page is found covered at the panel; one inside the page is not, since the
    // page is not its own sibling.
    const QObjectList& beside = up->parentWidget()->children();
    if (std::any_of(beside.begin(), beside.end(), [up](const QObject* other) {
          return other != up && CoverOf(other) != nullptr;
        }))
      return true;
  }
  return false;
}

bool TWindowCover::Covers(const QWidget* parent) {
  if (parent == nullptr) return false;
  const QObjectList& children = parent->children();
  return std::any_of(children.begin(), children.end(),
                     [](const QObject* child) { return CoverOf(child) != nullptr; });
}

bool TWindowCover::IsKeyBeneath(const QObject* watched, const QEvent* event) const {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
    return false;
  if (!watched->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(watched);
  const QWidget* parent = page_->parentWidget();
  // The parent itself counts as beneath. isAncestorOf stays within one window, so a dialog opened
  // from the parent still gets its keys.
  return parent != nullptr && (widget == parent || parent->isAncestorOf(widget)) &&
         widget != page_ && !page_->isAncestorOf(widget);
}

bool TWindowCover::eventFilter(QObject* watched, QEvent* event) {
  if (covering_ && beneath_ == Beneath::Deaf && IsKeyBeneath(watched, event)) {
    // A claimed shortcut override keeps the window's shortcuts from acting.
    event->accept();
    return true;
  }
  if (watched == page_) {
    // The window minimized and restored leaves the page where it was.
    if (event->type() == QEvent::Show && !event->spontaneous()) Cover();
    if (event->type() == QEvent::Hide && !event->spontaneous()) Uncover();
  } else if (covering_ && beneath_ == Beneath::Disabled && event->type() == QEvent::ChildAdded &&
             static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
    // A control made beneath while the page covers is out of reach too, once
    // it is whole.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The page may have gone before this queued call runs; a control disabled then would
          // stay so, as Uncover has already been through.
          if (covering_) DisableBeneath();
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void TWindowCover::Cover() {
  if (covering_) return;
  covering_ = true;
  if (beneath_ == Beneath::Deaf) {
    QCoreApplication::instance()->installEventFilter(this);
    return;
  }
  // Read before the siblings are disabled, because disabling the focused widget takes its focus
  // away.
  QWidget* focus = page_->window()->focusWidget();
  focus_before_ = focus != nullptr && !page_->isAncestorOf(focus) ? focus : nullptr;
  DisableBeneath();
  TakeKeyboard();
}

void TWindowCover::DisableBeneath() {
  QWidget* parent = page_->parentWidget();
  if (parent == nullptr) return;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Widgets already disabled are left out of the list, so Uncover does not enable them, and a
    // second call adds no duplicates.
    if (widget == nullptr || widget == page_ || widget->isWindow() || !widget->isEnabled())
      continue;
    widget->setEnabled(false);
    disabled_.emplace_back(widget);
  }
}

void TWindowCover::TakeKeyboard() {
  // The focus chain is a ring through the window, so coming back to page_ ends the search.
  for (QWidget* next = page_->nextInFocusChain(); next != nullptr && next != page_;
       next = next->nextInFocusChain()) {
    if (page_->isAncestorOf(next) && IsTabStop(next)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  if (IsTabStop(page_)) page_->setFocus(Qt::TabFocusReason);
}

void TWindowCover::Uncover() {
  if (!covering_) return;
  // Must be cleared before IsCovered is asked below, or this page would still count as covering
  // and the focus would not return.
  covering_ = false;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  // Enabled before the focus is given back, since a disabled widget cannot take it; controls
  // deleted meanwhile read as null.
  for (const QPointer<QWidget>& widget : disabled_) {
    if (widget) widget->setEnabled(true);
  }
  disabled_.clear();
  // The keyboard goes back where it stood before the page came.
  if (focus_before_ && focus_before_->isVisible() && focus_before_->isEnabled() &&
      !IsCovered(focus_before_))
    focus_before_->setFocus(Qt::OtherFocusReason);
  focus_before_ = nullptr;
}

}  // namespace orv
