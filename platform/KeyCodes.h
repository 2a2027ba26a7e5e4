#pragma once

namespace orv {

// The key numbers frames and pages work with: Backspace 8, Tab 9, Enter 13,
// Esc 27, Space 32, PgUp 33, PgDn 34, End 35, Home 36, Left 37, Up 38,
// Right 39, Down 40, Insert 45, Delete 46, digits 48..57, letters as
// upper-case ASCII 65..90, F1..F24 112..135. Any other key gives 0.
int VirtualKeyFromQt(int qt_key);

}  // namespace orv
