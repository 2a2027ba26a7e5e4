#pragma once

// Reference numbers for live objects, carried as text inside page links
// ("envtrn:<number>=...", "account:login=<number>").
//
// A reference is a key into a process-wide registry, never an address: a
// number is handed out once, never reused, and looked up on use. A number
// that is unknown, malformed or belongs to an object that has died answers
// nothing. The registry is safe from any thread; the object behind a found
// reference still belongs to the thread that owns it.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Base of every object that pages may name by reference. The number is
// assigned on the first request and removed when the object is destroyed.
class TRefTarget {
 public:
  TRefTarget() = default;
  TRefTarget(const TRefTarget&) = delete;
  TRefTarget& operator=(const TRefTarget&) = delete;
  virtual ~TRefTarget();

  // The object's reference number, registering it on first use (>= 1000).
  uint64_t RefNumber();

 protected:
  // Removes the number early, for classes whose destructor must make the
  // object unreachable before it starts tearing it down.
  void ReleaseRef();

 private:
  // Set under the registry's lock; an object that never gave out a number
  // is destroyed without touching the registry.
  std::atomic<uint64_t> ref_number_{0};
};

// The reference text of an object: its number in decimal ("" for nil).
std::string ObjectToRef(TRefTarget* object);

// The live object that Text names, or nil for "", "0", anything that is not
// a plain decimal number, and the numbers of objects that have died.
TRefTarget* RefToObject(std::string_view text);

// The typed lookup: the object only when it is a T.
template <class T>
T* RefToObjectOf(std::string_view text) {
  return dynamic_cast<T*>(RefToObject(text));
}

}  // namespace orv
