#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <string>

namespace orv::test {

// Lets the event loop run enough turns for commands that re-post themselves.
inline void RunLoopTurns(int turns = 12) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

// Saves a widget's picture in the build folder's test output.
inline void SaveWidgetPng(QWidget* widget, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  widget->grab().save(
      QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

}  // namespace orv::test
