/*
 * Keeps the main window in one QPointer, so the answer turns null once the window is destroyed.
 */
#include "shell/MainFormRef.h"

#include <QPointer>

namespace orv {

namespace {

QPointer<QWidget>& Holder() {
  static QPointer<QWidget> form;
  return form;
}

}  // namespace

QWidget* ApplicationMainForm() {
  return Holder().data();
}

void SetApplicationMainForm(QWidget* form) {
  Holder() = form;
}

}  // namespace orv
