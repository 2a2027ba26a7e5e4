#include <gtest/gtest.h>

namespace orv {
namespace {}
}  // namespace orv
