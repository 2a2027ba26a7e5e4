#pragma once

// The clock of the moments the video's threads hand each other (when a
// picture was drawn, until when pictures are taken, when a report was made):
// milliseconds of std::chrono::steady_clock, which never jumps.

#include <chrono>
#include <cstdint>

namespace orv {

inline std::int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace orv
