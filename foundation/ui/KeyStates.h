#pragma once

#include <string_view>

namespace orv {

// Whether a modifier key is held now; false without a GUI application.
// IsWinKeyDown is the Meta (Super) key.
bool IsShiftDown();
bool IsCtrlDown();
bool IsAltDown();
bool IsWinKeyDown();

// Moves the mouse cursor to the screen point. Reason is for diagnostics only.
// Wayland does not let programs move the cursor: there it has no effect.
void SetMousePos(int x, int y, std::string_view reason = {});

}  // namespace orv
