/*
 * Reads the modifier keys held at the moment of the call and moves the cursor, both only when the
 * application object is a QGuiApplication.
 */
#include "foundation/ui/KeyStates.h"

#include <QCursor>
#include <QGuiApplication>

namespace orv {
namespace {

// The cast also gives null for a plain QCoreApplication, so a console program gets false.
bool ModifierDown(Qt::KeyboardModifier modifier) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
}

}  // namespace

bool IsShiftDown() {
  return ModifierDown(Qt::ShiftModifier);
}
bool IsCtrlDown() {
  return ModifierDown(Qt::ControlModifier);
}
bool IsAltDown() {
  return ModifierDown(Qt::AltModifier);
}
bool IsWinKeyDown() {
  return ModifierDown(Qt::MetaModifier);
}

void SetMousePos(int x, int y, std::string_view /*reason*/) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QCursor::setPos(x, y);
}

}  // namespace orv
