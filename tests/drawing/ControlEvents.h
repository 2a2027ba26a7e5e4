#pragma once

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "drawing/Colors.h"

namespace orv::test {

// Sends a mouse event to a widget as the window system would.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos,
                      Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
  if (type == QEvent::MouseMove && button == Qt::NoButton) buttons = Qt::NoButton;
  QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
  QApplication::sendEvent(w, &event);
}

inline void Press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonPress, pos, button, modifiers);
}
// A move with the left button held (NoButton for a hover move).
inline void Move(QWidget* w, QPoint pos, Qt::MouseButton held = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseMove, pos, held, modifiers);
}
inline void Release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, pos, button);
}
inline void Enter(QWidget* w, QPoint pos = {1, 1}) {
  const QPointF local(pos);
  QEnterEvent event(local, local, QPointF(w->mapToGlobal(pos)));
  QApplication::sendEvent(w, &event);
}
inline void Leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(w, &event);
}
// True when the key press was taken.
inline bool Key(QWidget* w, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
  return event.isAccepted();
}

// What the widget paints now.
inline QImage Grab(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
inline TColor PixelColor(const QImage& image, int x, int y) {
  return FromQColor(image.pixelColor(x, y));
}

// Saves a picture in the build folder's test output, for a person to look at.
inline void SaveForViewing(const QImage& image, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

}  // namespace orv::test
