#include "foundation/TimeStamps.h"

#include "foundation/Dates.h"

namespace orv {

namespace {

// The decimal number of Text; -1 unless it is digits only.
int DigitsValue(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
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

std::string StampAfter(std::string_view newest) {
  std::string now = NowTimeStamp();
  if (newest.size() != 14 || now > newest) return now;
  const double held = TimeStampToDateTime(newest, -1);
  if (held < 0) return now;
  return FormatYMDHNS("", held + 1.0 / 86400.0);
}

}  // namespace orv
