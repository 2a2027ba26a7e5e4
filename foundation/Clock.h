#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// The one place the program reads the time of day and the millisecond tick.
// Tests install a ManualClock; everything that stamps "now" or compares a
// deadline goes through Now() and GetTickCount64().
class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time as days since 30 December 1899 (fraction = time).
  virtual double Now() const = 0;
  // A monotonic millisecond count.
  virtual int64_t TickMs() const = 0;
};

// The local date-time of the installed clock.
double Now();
// The millisecond tick of the installed clock.
int64_t GetTickCount64();

// Installs a clock (not owned; it must outlive its use); nullptr restores the
// system clock. Safe to call from any thread.
void SetClock(const Clock* clock);
const Clock& SystemClock();

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double now = 45000.0, int64_t tick = 1000) : now_(now), tick_(tick) {}

  double Now() const override { return now_.load(); }
  int64_t TickMs() const override { return tick_.load(); }

  void SetNow(double now) { now_ = now; }
  void SetTick(int64_t tick) { tick_ = tick; }
  // Moves both the tick and the date-time forward by ms milliseconds.
  void Advance(int64_t ms);

 private:
  std::atomic<double> now_;
  std::atomic<int64_t> tick_;
};

// Installs a clock for the lifetime of this object and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace orv
