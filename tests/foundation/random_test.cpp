// The process's source of chance: the default source's range and seeding,
// and the scripted source that tests install.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Random.h"

namespace orv {
namespace {

TEST(Random, DrawsStayInRangeAndASeedRepeatsTheDraws) {
  Randomize(42);
  std::vector<int32_t> first;
  for (int i = 0; i < 200; ++i) {
    const int32_t value = Random(7);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 7);
    first.push_back(value);
  }
  Randomize(42);
  std::vector<int32_t> again;
  for (int i = 0; i < 200; ++i) again.push_back(Random(7));
  EXPECT_EQ(first, again);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  EXPECT_EQ(Random(1), 0);
}

TEST(Random, ScriptedSourceAnswersItsSequenceWhileInstalled) {
  ScriptedRandom script{19, 20, 12, -1};
  {
    ScopedRandomSource scoped(script);
    EXPECT_EQ(Random(100), 19);
    EXPECT_EQ(Random(100), 20);
    EXPECT_EQ(Random(5), 2);    // reduced into range
    EXPECT_EQ(Random(5), 4);    // a negative value wraps
    EXPECT_EQ(Random(100), 0);  // used up
    EXPECT_EQ(Random(0), 0);    // an empty range draws nothing
    EXPECT_EQ(script.Draws(), 5);
    EXPECT_EQ(script.Remaining(), 0);
  }
  Randomize(7);
  const int32_t seeded = Random(1000);
  Randomize(7);
  EXPECT_EQ(Random(1000), seeded);  // the default source is back
}

}  // namespace
}  // namespace orv
