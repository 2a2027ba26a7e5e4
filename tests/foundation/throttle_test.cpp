#include "foundation/Throttle.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"

namespace orv {
namespace {

TEST(IsThrottled, GuardsRepeatsOfOneKeyOnTheTick) {
  ManualClock clock(45000.0, 10000);
  ScopedClock scoped(clock);
  IsThrottled("reset", -1);

  EXPECT_FALSE(IsThrottled("https://a.example/"));
  clock.Advance(500);
  EXPECT_TRUE(IsThrottled("https://a.example/"));
  clock.Advance(600);  // 1.1 s after the first call
  EXPECT_FALSE(IsThrottled("https://a.example/"));
  clock.Advance(999);
  EXPECT_TRUE(IsThrottled("https://a.example/"));  // repeats do not stretch the window
  clock.Advance(2);
  EXPECT_FALSE(IsThrottled("https://a.example/"));

  EXPECT_FALSE(IsThrottled("https://b.example/"));  // a different key resets the guard
  EXPECT_FALSE(IsThrottled("https://a.example/"));
  EXPECT_TRUE(IsThrottled("https://a.example/"));

  EXPECT_FALSE(IsThrottled("https://a.example/", -1));
  EXPECT_FALSE(IsThrottled("https://a.example/", -1));
  EXPECT_FALSE(IsThrottled("https://a.example/"));  // the negative interval cleared the time
  clock.Advance(150);
  EXPECT_TRUE(IsThrottled("https://a.example/", 200));
  clock.Advance(100);
  EXPECT_FALSE(IsThrottled("https://a.example/", 200));
}

}  // namespace
}  // namespace orv
