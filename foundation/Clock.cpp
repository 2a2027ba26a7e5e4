/*
 * Serves the date and the millisecond tick through one atomic pointer, which starts at the system
 * clock and can be swapped while the program runs. Now() and GetTickCount64() load it on each
 * call, so a swap shows at the next reading. ScopedClock objects must end in reverse order of
 * creation, because each puts back the pointer it found.
 */
#include "foundation/Clock.h"

#include <chrono>
#include <ctime>

#include "foundation/Dates.h"

namespace orv {
namespace {

class SystemClockImpl : public Clock {
 public:
  double Now() const override {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    DateTimeParts parts{local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec,
                        static_cast<int>(ms % 1000)};
    // TryEncodeDateTime refuses a second of 60 and would leave value at 0.
    if (parts.second > 59) parts.second = 59;  // leap second
    double value = 0;
    TryEncodeDateTime(parts, value);
    return value;
  }

  int64_t TickMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

const SystemClockImpl kSystemClock;
std::atomic<const Clock*> g_clock{&kSystemClock};

}  // namespace

const Clock& SystemClock() {
  return kSystemClock;
}

double Now() {
  return g_clock.load()->Now();
}

int64_t GetTickCount64() {
  return g_clock.load()->TickMs();
}

void SetClock(const Clock* clock) {
  g_clock = clock ? clock : &kSystemClock;
}

void ManualClock::Advance(int64_t ms) {
  tick_ += ms;
  double now = now_.load();
  // A failed exchange reloads now, so concurrent advances add up; 43200000 ms add 0.5 day.
  while (!now_.compare_exchange_weak(now, now + static_cast<double>(ms) / 86400000.0)) {
  }
}

ScopedClock::ScopedClock(const Clock& clock) : previous_(g_clock.load()) {
  SetClock(&clock);
}

ScopedClock::~ScopedClock() {
  SetClock(previous_);
}

}  // namespace orv
