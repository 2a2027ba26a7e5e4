/*
 * Holds one process-wide list of widgets behind a function-local static pointer, which stays null
 * until CreateHtmlViewList runs. RegisterHtmlView is the guarded way in, while HtmlViewList hands
 * out the raw pointer that callers must test.
 */
#include "shell/HtmlViewList.h"

#include <algorithm>
#include <memory>

#include "foundation/ProcessState.h"

namespace orv {

namespace {

std::unique_ptr<THtmlViewList>& ListHolder() {
  static std::unique_ptr<THtmlViewList> list;
  return list;
}

}  // namespace

void THtmlViewList::Add(QWidget* control) {
  if (control == nullptr || Contains(control)) return;
  items_.emplace_back(control);
}

void THtmlViewList::Remove(QWidget* control) {
  // Dead entries are swept here too, since Add leaves them in place.
  std::erase_if(items_, [control](const QPointer<QWidget>& item) {
    return item.isNull() || item.data() == control;
  });
}

bool THtmlViewList::Contains(const QWidget* control) const {
  // A dead entry compares equal to null, which is why Add tests for null first.
  return std::any_of(items_.begin(), items_.end(),
                     [control](const QPointer<QWidget>& item) { return item.data() == control; });
}

std::vector<QWidget*> THtmlViewList::Items() const {
  std::vector<QWidget*> live;
  for (const QPointer<QWidget>& item : items_) {
    if (!item.isNull()) live.push_back(item.data());
  }
  return live;
}

THtmlViewList* HtmlViewList() {
  return ListHolder().get();
}

void CreateHtmlViewList() {
  // Replacing an existing list drops its registrations.
  ListHolder() = std::make_unique<THtmlViewList>();
}

void FreeHtmlViewList() {
  ListHolder().reset();
}

void RegisterHtmlView(QWidget* control, bool add) {
  THtmlViewList* list = HtmlViewList();
  if (list == nullptr || IsAppClosing()) return;
  if (add) {
    list->Add(control);
  } else {
    list->Remove(control);
  }
}

}  // namespace orv
