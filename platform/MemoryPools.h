#pragma once

// The C library's memory pools. Called first thing in main(), before any
// thread starts.

namespace orv {

// Threads share a few pools instead of each taking its own: the video
// library makes its threads anew each time a video wakes, and the memory
// they free would otherwise stay in pools of their own, growing the
// program's size at each wake. No real-time thread allocates, so the shared
// pools cost no thread its timing.
void LimitMemoryPools();

}  // namespace orv
