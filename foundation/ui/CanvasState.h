#pragma once

// A stack of painter font states and the busy (hour-glass) cursor. Both are
// process-wide and belong to the GUI thread.

#include <string_view>

class QPainter;

namespace orv {

// Saves the painter's font size and style on the font stack, then sets the
// size (Size below 50: that size, 0 the default size; else Size percent of
// the size at the bottom of the stack) and the styles (> 0 adds, < 0 removes,
// 0 leaves). Sizes are kept within 0..255.
void PushFont(QPainter* canvas, int size, int bold, int italic, int underline);
// Restores the last saved size and styles (nil: the painter of the last
// push). An empty stack changes nothing.
void PopFont(QPainter* canvas);
// Entries on the font stack.
int FontStackDepth();

bool IsBusy();
int GetBusyCount();
// Delta 0 resets the count; otherwise the count moves by Delta and stays at
// least 0. The cursor follows: default at 0, wait cursor up to 100, busy
// cursor above. Reason is only for the reader of the code.
void ChangeBusy(int delta, std::string_view reason = {});

}  // namespace orv
