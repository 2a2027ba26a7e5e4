/*
 * Draws random numbers below n from a replaceable source, falling back to a built-in generator
 * when none is installed. Random picks the source on each call; ScopedRandomSource swaps it for
 * the length of a scope.
 */
#include "foundation/Random.h"

#include <QRandomGenerator>
#include <atomic>
#include <mutex>
#include <random>

namespace orv {
namespace {

class DefaultRandom : public RandomSource {
 public:
  int32_t Next(int32_t n) override {
    std::lock_guard lock(mutex_);
    // Seeded on the first draw unless Seed came earlier, which lets Randomize give a repeatable
    // sequence.
    if (!seeded_) {
      engine_.seed(QRandomGenerator::system()->generate64());
      seeded_ = true;
    }
    return std::uniform_int_distribution<int32_t>(0, n - 1)(engine_);
  }

  void Seed(uint64_t seed) {
    std::lock_guard lock(mutex_);
    engine_.seed(seed);
    seeded_ = true;
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
  bool seeded_ = false;
};

DefaultRandom& TheDefaultRandom() {
  static DefaultRandom source;
  return source;
}

std::atomic<RandomSource*> g_source{nullptr};

}  // namespace

int32_t Random(int32_t n) {
  if (n <= 0) return 0;
  RandomSource* source = g_source.load();
  const int32_t value = source != nullptr ? source->Next(n) : TheDefaultRandom().Next(n);
  // Guards callers that use the value as an index: anything an installed source answers outside 0
  // to n - 1 becomes 0.
  return value >= 0 && value < n ? value : 0;
}

void Randomize(uint64_t seed) {
  TheDefaultRandom().Seed(seed);
}

void SetRandomSource(RandomSource* source) {
  g_source = source;
}

int32_t ScriptedRandom::Next(int32_t n) {
  ++draws_;
  if (values_.empty() || n <= 0) return 0;
  const int32_t value = values_.front();
  values_.pop_front();
  const int32_t reduced = value % n;
  // The remainder keeps the sign of the value: -7 with n = 5 gives -2, which becomes 3.
  return reduced < 0 ? reduced + n : reduced;
}

// Remembers the source it replaces, so nested scopes must end in reverse order. The source is not
// owned and must outlive the scope.
ScopedRandomSource::ScopedRandomSource(RandomSource& source) : previous_(g_source.load()) {
  SetRandomSource(&source);
}

ScopedRandomSource::~ScopedRandomSource() {
  SetRandomSource(previous_);
}

}  // namespace orv
