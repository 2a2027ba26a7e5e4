/*
 * Builds names from an atomic counter, so concurrent calls differ: "__1", "__2".
 */
#include "foundation/UniqueNames.h"

#include <atomic>
#include <cstdint>

namespace orv {

std::string NextUniqueName() {
  static std::atomic<int64_t> counter{0};
  return "__" + std::to_string(++counter);
}

}  // namespace orv
