#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Date-time values are days since 30 December 1899 as a double, the fraction
// being the time of day. The formatters read 0 as "now" (the clock seam).

struct DateTimeParts {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// False (value untouched) when the parts are no valid date and time.
bool TryEncodeDateTime(const DateTimeParts& parts, double& value);
DateTimeParts DecodeDateTime(double value);

// Separators: the first character of seps between date parts, the second
// between date and hour, the third between time parts; where seps is too
// short for a position, the whole of seps is used.
std::string FormatYMD(std::string_view seps, double date = 0);
std::string FormatYMDH(std::string_view seps, double date = 0);
std::string FormatYMDHN(std::string_view seps, double date = 0);
std::string FormatYMDHNS(std::string_view seps, double date = 0);
// HH, seps, NN, seps, SS, seps, ZZZ.
std::string FormatHNSZ(std::string_view seps, double time = 0);

// Compact codes: the year in decimal, then month, day (and hour, minute,
// second) as single base-62 digits, sep between the parts.
std::string FormatDateCode(std::string_view sep, double date = 0);
std::string FormatDateTimeCode(std::string_view sep, double date = 0);
// A compact code rewritten as fixed-width decimal digits; the text from an
// "=" at the fourth character or later on is dropped.
std::string ExpandDateCode(std::string_view code);
// Reads a decimal stamp (separators of any kind) or a compact code; def when
// the text is too short, has no year, or is no valid date and time.
double DateCodeToDateTime(std::string_view text, double def);

// "59 sec", "1 min", "1:30" (hours and minutes).
std::string FormatDuration(int64_t seconds);
// "1:02:05".
std::string SecondsToHMS(int64_t seconds);

}  // namespace orv
