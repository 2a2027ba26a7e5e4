/*
 * Turns stamps into date-times and back, and picks the time for new writes. WriteStamp parses both
 * stamps with StampTime, lets WriteTime compare them with the clock in whole seconds, and formats
 * the result.
 */
#include "foundation/TimeStamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Clock.h"
#include "foundation/Dates.h"

namespace orv {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The decimal number of Text; -1 unless it is digits only.
int DigitsValue(std::string_view text) {
  // The callers pass at most four digits, so the int cannot overflow.
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A date-time as whole seconds, the part of a second dropped.
int64_t WholeSeconds(double time) {
  // Rounding to milliseconds first keeps a day fraction that falls just short of a second from
  // losing that second.
  const int64_t ms = std::llround(time * kSecondsPerDay * 1000.0);
  // Times before day 0 round down as well: -1500 ms gives -2.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

std::string NowTimeStamp() {
  return FormatYMDHNS("");
}

double TimeStampToDateTime(std::string_view stamp, double def) {
  if (stamp.size() != 14) return def;
  DateTimeParts parts;
  parts.year = DigitsValue(stamp.substr(0, 4));
  parts.month = DigitsValue(stamp.substr(4, 2));
  parts.day = DigitsValue(stamp.substr(6, 2));
  parts.hour = DigitsValue(stamp.substr(8, 2));
  parts.minute = DigitsValue(stamp.substr(10, 2));
  parts.second = DigitsValue(stamp.substr(12, 2));
  double value = def;
  if (!TryEncodeDateTime(parts, value)) return def;
  return value;
}

double StampTime(std::string_view stamp) {
  if (stamp.empty()) return 0;
  // 0 doubles as the failure mark, after which the text is tried as a date code.
  const double exact = TimeStampToDateTime(stamp, 0);
  if (exact != 0) return exact;
  try {
    return DateCodeToDateTime(stamp, 0);
  } catch (...) {
    return 0;
  }
}

double WriteTime(double newest_held, double replaced) {
  int64_t second = WholeSeconds(Now());
  if (newest_held > 0) second = std::max(second, WholeSeconds(newest_held));
  // With the clock at second 100 and both arguments at 105, the lines give 105 and then 106.
  if (replaced > 0) second = std::max(second, WholeSeconds(replaced) + 1);
  return static_cast<double>(second) / kSecondsPerDay;
}

std::string WriteStamp(std::string_view newest_held, std::string_view replaced) {
  return FormatYMDHNS("", WriteTime(StampTime(newest_held), StampTime(replaced)));
}

}  // namespace orv
