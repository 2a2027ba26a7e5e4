/*
 * Checks date values held as a double, whose whole part counts days and whose fraction is the time
 * of day. The helper At builds such values from calendar parts, and the tests format them, shorten
 * them to base 62 codes and read both forms back. Zero is special: the formatters take it as the
 * present moment, which a manual clock fixes here.
 */
#include "foundation/Dates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Clock.h"

namespace orv {
namespace {

// A refused date fails the test but still returns 0, which the formatters would read as now.
double At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, m, d, h, n, s, ms}, value));
  return value;
}

TEST(DateTime, UsesTheDayCountSince1899) {
  // Day 0 is 1899-12-30, so the last day of that year is 1.
  EXPECT_DOUBLE_EQ(At(1899, 12, 31), 1.0);
  EXPECT_DOUBLE_EQ(At(2000, 1, 1, 12), 36526.5);
  const DateTimeParts p = DecodeDateTime(At(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.millisecond, 999);
  double value = 7;
  EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29}, value));
  EXPECT_EQ(value, 7);
  // Values no calendar date stands for decode as the day count's start.
  EXPECT_EQ(FormatYMD("-", std::nan("")), "1899-12-30");
  EXPECT_EQ(FormatYMD("-", 1e300), "1899-12-30");
  // Before day 0 the fraction still counts forward from midnight: -1.25 is day -1 at a quarter of
  // a day, 06:00, not 18:00 on the day before.
  EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(FormatYMDHN("-", -1.25), "1899-12-29-06-00");
}

TEST(DateFormats, UseTheSeparatorsByPosition) {
  // The first separator goes between date parts, the second between date and time, the third
  // between time parts. When fewer are given, the last one serves for the rest.
  const double t = At(2024, 3, 5, 14, 7, 9, 42);
  EXPECT_EQ(FormatYMD("-", t), "2024-03-05");
  EXPECT_EQ(FormatYMD("/.", t), "2024/03/05");
  EXPECT_EQ(FormatYMD("", t), "20240305");
  EXPECT_EQ(FormatYMDH("-_", t), "2024-03-05_14");
  EXPECT_EQ(FormatYMDHN("-_:", t), "2024-03-05_14:07");
  EXPECT_EQ(FormatYMDHNS("-_:", t), "2024-03-05_14:07:09");
  EXPECT_EQ(FormatYMDHNS("", t), "20240305140709");
  EXPECT_EQ(FormatYMDHNS("-", t), "2024-03-05-14-07-09");
  EXPECT_EQ(FormatHNSZ(":", t), "14:07:09:042");
  EXPECT_EQ(FormatDateCode("", t), "202435");
  EXPECT_EQ(FormatDateCode("-", t), "2024-3-5");
  // Month, day and time take one base 62 digit each: hour 14 is E, and in the next example 12, 31,
  // 23, 59 become C, V, N, x.
  EXPECT_EQ(FormatDateTimeCode("", t), "202435E79");
  EXPECT_EQ(FormatDateTimeCode("", At(2024, 12, 31, 23, 59, 59)), "2024CVNxx");
}

TEST(DateFormats, ReadZeroAsNowFromTheClock) {
  ManualClock clock(At(2030, 1, 2, 3, 4, 5));
  ScopedClock installed(clock);
  EXPECT_EQ(FormatYMDHNS("", 0), "20300102030405");
  // 61000 milliseconds are one minute and one second, taking 03:04:05 to 03:05:06 and moving the
  // tick count along from 1000.
  clock.Advance(61000);
  EXPECT_EQ(FormatYMDHNS("", 0), "20300102030506");
  EXPECT_EQ(GetTickCount64(), 1000 + 61000);
}

TEST(DateCodes, ExpandToDecimalDigits) {
  // A leading letter is kept, and the text from the equals sign on is dropped.
  EXPECT_EQ(ExpandDateCode("D202435E79=12"), "D20240305140709");
  EXPECT_EQ(ExpandDateCode("202435"), "20240305");
  EXPECT_EQ(ExpandDateCode("20240305"), "20240305");
  EXPECT_EQ(ExpandDateCode("20240305E79"), "20240305140709");
  EXPECT_EQ(ExpandDateCode("2024-03"), "2024-03");
}

TEST(DateCodes, ReadBackStampsAndCodes) {
  struct Case {
    const char* text;
    double expected;
  };
  // The default -1 marks a text that yields no date. In "2023Fz" the F asks for month 15.
  const Case cases[] = {
      {"x2024-03-05", At(2024, 3, 5)},
      {"2024", At(2024, 1, 1)},
      {"20240305", At(2024, 3, 5)},
      {"20240305140709", At(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05 14:07:09", At(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05-14-07-09-123", At(2024, 3, 5, 14, 7, 9, 123)},
      {"202435E79", At(2024, 3, 5, 14, 7, 9)},
      {"202435", At(2024, 3, 5)},
      {"2024CVNxx", At(2024, 12, 31, 23, 59, 59)},
      {"20240305E79", At(2024, 3, 5, 14, 7, 9)},
      {"abc", -1},
      {"0000", -1},
      // Invalid dates and times give the default instead of failing.
      {"20241305", -1},
      {"20240300", -1},
      {"20240305240000", -1},
      {"20241399123456", -1},
      {"2023Fz", -1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(DateCodeToDateTime(c.text, -1), c.expected) << c.text;
}

TEST(Durations, ShowSecondsMinutesAndHours) {
  // Units left over are cut, not rounded: 5430 seconds are 1 hour, 30 minutes and 30 seconds,
  // shown as "1:30".
  EXPECT_EQ(FormatDuration(59), "59 sec");
  EXPECT_EQ(FormatDuration(-5), "-5 sec");
  EXPECT_EQ(FormatDuration(60), "1 min");
  EXPECT_EQ(FormatDuration(3599), "59 min");
  EXPECT_EQ(FormatDuration(3600), "1:00");
  EXPECT_EQ(FormatDuration(5430), "1:30");
  EXPECT_EQ(SecondsToHMS(3725), "1:02:05");
  EXPECT_EQ(SecondsToHMS(0), "0:00:00");
  EXPECT_EQ(SecondsToHMS(36000), "10:00:00");
}

}  // namespace
}  // namespace orv
