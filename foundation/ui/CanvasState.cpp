/*
 * Keeps saved font states in a byte string and a busy count that drives Qt's override cursor.
 * PushFont appends two bytes and PopFont takes them off again, so pushes and pops must pair up.
 * ChangeBusy first settles the count and then makes the cursor match it. The state lives in
 * function-local statics without locks.
 */
#include "foundation/ui/CanvasState.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <string>

namespace orv {

namespace {

constexpr unsigned char kStyleSet = 1;
constexpr unsigned char kStyleBold = 2;
constexpr unsigned char kStyleItalic = 4;
constexpr unsigned char kStyleUnderline = 8;

struct FontStackState {
  // Two bytes per entry: the size and the style bits.
  std::string bytes;
  QPainter* canvas = nullptr;
};

FontStackState& Fonts() {
  static FontStackState state;
  return state;
}

int& BusyCount() {
  static int count = 0;
  return count;
}

int DefaultPointSize() {
  return std::max(0, QApplication::font().pointSize());
}

void ApplyStyle(QFont& font, int mode, void (QFont::*setter)(bool)) {
  if (mode > 0) (font.*setter)(true);
  if (mode < 0) (font.*setter)(false);
}

}  // namespace

void PushFont(QPainter* canvas, int size, int bold, int italic, int underline) {
  if (canvas == nullptr) return;
  FontStackState& state = Fonts();
  QFont font = canvas->font();
  unsigned char style = kStyleSet;
  if (font.bold()) style |= kStyleBold;
  if (font.italic()) style |= kStyleItalic;
  if (font.underline()) style |= kStyleUnderline;
  // A font set in pixels reports point size -1, which is stored as 0; PopFont turns 0 into the
  // default size.
  state.bytes += static_cast<char>(std::clamp(font.pointSize(), 0, 255));
  state.bytes += static_cast<char>(style);
  state.canvas = canvas;

  int new_size = size;
  // The entry was appended above, so bytes[0] exists even on the first push, where it is this
  // font's own size. With 10 at the bottom, 150 gives 15, and a nested 150 gives 15 again, because
  // percentages do not compound.
  if (size >= 50) new_size = size * static_cast<unsigned char>(state.bytes[0]) / 100;
  if (new_size <= 0) new_size = DefaultPointSize();
  font.setPointSize(std::clamp(new_size, 1, 255));
  ApplyStyle(font, bold, &QFont::setBold);
  ApplyStyle(font, italic, &QFont::setItalic);
  ApplyStyle(font, underline, &QFont::setUnderline);
  canvas->setFont(font);
}

void PopFont(QPainter* canvas) {
  FontStackState& state = Fonts();
  if (canvas == nullptr) canvas = state.canvas;
  // Tested before anything is touched, so a surplus pop leaves the font alone.
  if (state.bytes.size() < 2 || canvas == nullptr) return;
  const auto size = static_cast<unsigned char>(state.bytes[state.bytes.size() - 2]);
  const auto style = static_cast<unsigned char>(state.bytes.back());
  QFont font = canvas->font();
  font.setPointSize(size > 0 ? size : std::max(1, DefaultPointSize()));
  font.setBold((style & kStyleBold) != 0);
  font.setItalic((style & kStyleItalic) != 0);
  font.setUnderline((style & kStyleUnderline) != 0);
  font.setStrikeOut(false);
  canvas->setFont(font);
  state.bytes.resize(state.bytes.size() - 2);
}

int FontStackDepth() {
  return static_cast<int>(Fonts().bytes.size() / 2);
}

bool IsBusy() {
  return BusyCount() > 0;
}

int GetBusyCount() {
  return BusyCount();
}

void ChangeBusy(int delta, std::string_view /*reason*/) {
  int& count = BusyCount();
  // Surplus decrements are absorbed: a count of 1 with delta -3 becomes 0, not -2.
  count = delta == 0 ? 0 : std::max(0, count + delta);
  if (QGuiApplication::instance() == nullptr) return;
  // At 0 the whole override stack is emptied, including cursors set by other code.
  if (count == 0) {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    return;
  }
  const Qt::CursorShape shape = count > 100 ? Qt::BusyCursor : Qt::WaitCursor;
  const QCursor* current = QGuiApplication::overrideCursor();
  // Pushes a cursor only when none is set and otherwise changes the top one, so repeated calls do
  // not pile up entries.
  if (current == nullptr) {
    QGuiApplication::setOverrideCursor(QCursor(shape));
  } else if (current->shape() != shape) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  }
}

}  // namespace orv
