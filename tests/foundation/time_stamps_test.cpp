/*
 * Checks how a write gets its time stamp, with a ManualClock standing at 18:05:09 on 7 March 2024.
 * A table drives WriteStamp, which takes and returns text, and sends the same rows through
 * StampTime, WriteTime and FormatYMDHNS, so both routes must give one answer. The other tests
 * cover fractions of a second and the reading of stamps. The ScopedClock has to be alive during
 * the calls, or the expected values would not hold.
 */
#include "foundation/TimeStamps.h"

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/Dates.h"

namespace orv {
namespace {

double At(int y, int m, int d, int h, int n, int s, int ms = 0) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, m, d, h, n, s, ms}, value));
  return value;
}

// A write is stamped with the clock's second unless the program already
// holds a newer stamp of the same record (another computer's clock runs
// ahead, this one's was put back), and comes after what it replaces.
TEST(WriteStamps, NeverBeforeWhatIsHeldAndAfterWhatIsReplaced) {
  ManualClock clock(At(2024, 3, 7, 18, 5, 9, 400));
  ScopedClock scoped(clock);
  // The stamp is the latest of the clock's second, the held stamp and one second past the replaced
  // one. With 00:05:09 on the 8th held and 18:07:09 on the 7th replaced, the last of these is
  // 18:07:10, so the held stamp wins unchanged.
  const struct {
    const char* name;
    const char* held;
    const char* replaced;
    const char* stamp;
  } cases[] = {
      {"nothing held", "", "", "20240307180509"},
      {"an older stamp held", "20240307180508", "", "20240307180509"},
      {"the same second held", "20240307180509", "", "20240307180509"},
      {"held from a clock 2 minutes ahead", "20240307180709", "", "20240307180709"},
      {"held from a clock 6 hours ahead", "20240308000509", "", "20240308000509"},
      {"held before the clock went back an hour", "20240307190509", "", "20240307190509"},
      {"held as a date code", "202437I79", "", "20240307180709"},
      {"a malformed stamp holds nothing", "20241399000000", "", "20240307180509"},
      {"replacing an older stamp", "", "20240307180508", "20240307180509"},
      {"replacing a stamp of this second", "", "20240307180509", "20240307180510"},
      {"replacing a stamp 2 minutes ahead", "", "20240307180709", "20240307180710"},
      {"replacing the newest held", "20240308000509", "20240308000509", "20240308000510"},
      {"replacing an older one than held", "20240308000509", "20240307180709", "20240308000509"},
      {"across midnight", "", "20240307235959", "20240308000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteStamp(c.held, c.replaced), c.stamp);
    EXPECT_EQ(FormatYMDHNS("", WriteTime(StampTime(c.held), StampTime(c.replaced))), c.stamp);
  }
}

TEST(WriteStamps, TheTimeIsAWholeSecond) {
  ManualClock clock(At(2024, 3, 7, 18, 5, 9, 999));
  ScopedClock scoped(clock);
  EXPECT_DOUBLE_EQ(WriteTime(0), At(2024, 3, 7, 18, 5, 9));
  EXPECT_DOUBLE_EQ(WriteTime(At(2024, 3, 7, 18, 5, 9, 500)), At(2024, 3, 7, 18, 5, 9));
  // The result is 10, not 10.5: the fraction of the replaced time does not carry over.
  EXPECT_DOUBLE_EQ(WriteTime(0, At(2024, 3, 7, 18, 5, 9, 500)), At(2024, 3, 7, 18, 5, 10));
}

TEST(WriteStamps, StampTimeReadsStampsAndDateCodes) {
  EXPECT_DOUBLE_EQ(StampTime("20240307180509"), At(2024, 3, 7, 18, 5, 9));
  EXPECT_DOUBLE_EQ(StampTime("202437I59"), At(2024, 3, 7, 18, 5, 9));
  // 0 means no time, so WriteTime given such a result falls back to the clock.
  EXPECT_EQ(StampTime(""), 0);
  EXPECT_EQ(StampTime("20241399000000"), 0);
}

}  // namespace
}  // namespace orv
