/*
 * Turns a Qt key code into a key number: digits, letters and function keys by range, the rest by a
 * search of a small table.
 */
#include "platform/KeyCodes.h"

#include <Qt>

namespace orv {

namespace {

struct KeyPair {
  int qt;
  int vk;
};

constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},     {Qt::Key_Backtab, 9}, {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Escape, 27}, {Qt::Key_Space, 32},  {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},    {Qt::Key_Home, 36},   {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},  {Qt::Key_Down, 40},   {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
};

}  // namespace

int VirtualKeyFromQt(int qt_key) {
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return qt_key;
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key;
  // Qt numbers its function keys consecutively, so Key_F5 gives 112 + 4 = 116.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 112 + (qt_key - Qt::Key_F1);
  for (const KeyPair& pair : kNamedKeys) {
    if (pair.qt == qt_key) return pair.vk;
  }
  return 0;
}

}  // namespace orv
