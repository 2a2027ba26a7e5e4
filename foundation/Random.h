#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

namespace orv {

// The process's one source of chance. Everything that draws a random number
// (edge choice, generated phrases, random pauses) goes through Random(); tests
// install a ScriptedRandom to decide the draws.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number from 0 to n - 1 (n > 0).
  virtual int32_t Next(int32_t n) = 0;
};

// A number from 0 to n - 1 from the installed source; 0 when n <= 0. The
// default source is seeded from the system when the process first draws.
int32_t Random(int32_t n);

// Seeds the default source again (the same seed repeats the same draws).
void Randomize(uint64_t seed);

// Installs a source (not owned; it must outlive its use); nullptr restores the
// default source. Safe to call from any thread.
void SetRandomSource(RandomSource* source);

// A source that answers a given sequence: each draw takes the next value,
// reduced into 0..n - 1; once the sequence is used up every draw answers 0.
class ScriptedRandom : public RandomSource {
 public:
  ScriptedRandom() = default;
  ScriptedRandom(std::initializer_list<int32_t> values) : values_(values) {}

  int32_t Next(int32_t n) override;
  void Push(int32_t value) { values_.push_back(value); }
  // Values not drawn yet.
  int Remaining() const { return static_cast<int>(values_.size()); }
  // How many draws were made.
  int Draws() const { return draws_; }

 private:
  std::deque<int32_t> values_;
  int draws_ = 0;
};

// Installs a source for the lifetime of this object and restores the previous one.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSource& source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSource* previous_;
};

}  // namespace orv
