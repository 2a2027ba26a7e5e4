#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// The repeat guard of the shell actions: true when Key was accepted less than
// IntervalMs ago (1000 ms when IntervalMs is 0). A different key, or a
// negative interval, resets the guard and answers false. Repeated calls
// inside the window do not stretch it. Reads the clock seam's tick; GUI
// thread only.
bool IsThrottled(std::string_view key, int64_t intervalMs = 0);

}  // namespace orv
