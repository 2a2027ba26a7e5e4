/*
 * Turns objects into decimal text and back through one mutex-guarded table of non-owning pointers.
 * ObjectToRef registers an object on first use, and RefToObject parses the text and looks the
 * number up. Destruction removes the entry, so a stale number finds nothing.
 */
#include "foundation/xml/ObjectRefs.h"

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "foundation/Watched.h"

namespace orv {

namespace {

// The first number handed out: a reference text always has at least the
// three characters that link parsers require.
constexpr uint64_t kFirstRefNumber = 1000;

struct RefRegistry {
  std::mutex mutex;
  uint64_t next = kFirstRefNumber;
  std::unordered_map<uint64_t, TRefTarget*> live;
};

RefRegistry& Registry() {
  static RefRegistry registry;
  return registry;
}

bool ParseRefNumber(std::string_view text, uint64_t& number) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Digits alone can still overflow: 18446744073709551616 is one past the uint64_t maximum, so
  // from_chars reports an error and the text is refused.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

TRefTarget::~TRefTarget() {
  ReleaseRef();
}

uint64_t TRefTarget::RefNumber() {
  RefRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  // Tested under the lock, so two threads asking at once get the same number; the first object
  // registered gets 1000, the next 1001.
  if (ref_number_.load(std::memory_order_relaxed) == 0) {
    const uint64_t number = registry.next++;
    registry.live.emplace(number, this);
    ref_number_.store(number, std::memory_order_relaxed);
  }
  return ref_number_.load(std::memory_order_relaxed);
}

void TRefTarget::ReleaseRef() {
  // The destructor's call ends here when a derived class has already released the number.
  if (ref_number_.load(std::memory_order_relaxed) == 0) return;
  RefRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const uint64_t number = ref_number_.exchange(0, std::memory_order_relaxed);
  if (number != 0) registry.live.erase(number);
}

std::string ObjectToRef(TRefTarget* object) {
  if (object == nullptr) return {};
  return std::to_string(object->RefNumber());
}

TRefTarget* RefToObject(std::string_view text) {
  uint64_t number = 0;
  if (!ParseRefNumber(text, number)) return nullptr;
  return FindRefObject(number);
}

TRefTarget* FindRefObject(uint64_t number) {
  if (number == 0) return nullptr;
  RefRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.live.find(number);
  return found == registry.live.end() ? nullptr : found->second;
}

}  // namespace orv
