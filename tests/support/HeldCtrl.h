#pragma once

// Holds the Ctrl key down the way a user does, so that the application's
// modifier state (QGuiApplication::keyboardModifiers()) reports it, and lets
// it go when the scope ends: that state belongs to the whole process.

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace orv::test {

class HeldCtrl {
 public:
  explicit HeldCtrl(QWindow* window) : window_(window) {
    QTest::keyPress(window_, Qt::Key_Control, Qt::ControlModifier);
  }
  ~HeldCtrl() { QTest::keyRelease(window_, Qt::Key_Control, Qt::NoModifier); }
  HeldCtrl(const HeldCtrl&) = delete;
  HeldCtrl& operator=(const HeldCtrl&) = delete;

 private:
  QWindow* window_;
};

}  // namespace orv::test
