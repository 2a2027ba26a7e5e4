/*
 * Caps glibc's malloc arenas at two for the whole process.
 */
#include "platform/MemoryPools.h"

#include <malloc.h>

namespace orv {
namespace {

constexpr int kPools = 2;

}  // namespace

void LimitMemoryPools() {
  mallopt(M_ARENA_MAX, kPools);
}

}  // namespace orv
