/*
 * Remembers one key and the tick of its last acceptance for the whole program, so calls with "a",
 * "b" and "a" again all pass.
 */
#include "foundation/Throttle.h"

#include <string>

#include "foundation/Clock.h"

namespace orv {
namespace {

constexpr int64_t kDefaultIntervalMs = 1000;

std::string ThrottleKey;
int64_t ThrottleTime = 0;

}  // namespace

bool IsThrottled(std::string_view key, int64_t intervalMs) {
  const int64_t now = GetTickCount64();
  if (key != ThrottleKey) {
    ThrottleKey = key;
    ThrottleTime = now;
    return false;
  }
  if (intervalMs < 0) {
    ThrottleTime = 0;
    return false;
  }
  const int64_t interval = intervalMs > 0 ? intervalMs : kDefaultIntervalMs;
  // Accepted at 5000 with 1000 ms, a repeat is held back through 6000.
  if (ThrottleTime + interval < now) {
    ThrottleTime = now;
    return false;
  }
  return true;
}

}  // namespace orv
