#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace orv {

// The theme-aware controls alive at a time (page views, grids, trainer
// displays), walked when the colour scheme changes. The list exists from the
// main window's creation to its close query; it holds weak references, so a
// destroyed control simply drops out.
class THtmlViewList {
 public:
  void Add(QWidget* control);
  void Remove(QWidget* control);
  bool Contains(const QWidget* control) const;
  // The live controls in registration order.
  std::vector<QWidget*> Items() const;

 private:
  std::vector<QPointer<QWidget>> items_;
};

// Nil while no main window owns the list.
THtmlViewList* HtmlViewList();
void CreateHtmlViewList();
void FreeHtmlViewList();

// Add appends control unless it is listed, otherwise it is removed. Nothing
// happens while the program closes or when the list does not exist.
void RegisterHtmlView(QWidget* control, bool add);

}  // namespace orv
