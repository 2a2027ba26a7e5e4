#pragma once

#include <QWidget>

namespace orv {

// The application's main window (nil before it exists and after it is
// gone): the panels that cover it and the messages posted to it find it here.
QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);

}  // namespace orv
