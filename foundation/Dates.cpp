/*
 * Converts between calendar parts and a day number whose whole part counts days from 30 December
 * 1899 and whose fraction is the time of day. The formatters and the date codes are built on
 * TryEncodeDateTime and DecodeDateTime, which in turn rest on two integer day-count functions that
 * mirror each other. In the formatters a date of exactly 0 stands for the present moment. Date
 * codes write month, day and time parts as single base-62 digits.
 */
#include "foundation/Dates.h"

#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Codecs.h"

namespace orv {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days since 1 March of year 0 style civil conversion, shifted to 1970-01-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day comes last and January and February belong to
  // the year before. For 1 January 1970, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, DateTimeParts& parts) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing, so the last day of a leap year does
  // not spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  parts.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Month 0 is March; 10 and 11 are January and February, for which the next line adds the year
  // back.
  parts.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  parts.year = static_cast<int>(yoe + era * 400 + (parts.month <= 2 ? 1 : 0));
}

const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

DateTimeParts PartsOf(double date) {
  // Midnight of 30 December 1899 itself therefore cannot be formatted: its value is 0.
  return DecodeDateTime(date == 0 ? Now() : date);
}

// The separator for position 1-3: that character of seps, or all of seps.
std::string_view Sep(std::string_view seps, size_t position) {
  // With "- :" the date parts are joined by "-", date and hour by a blank, and later parts by ":".
  // A lone "-" is used throughout.
  return seps.size() >= position ? seps.substr(position - 1, 1) : seps;
}

// printf's "%.Nd": at least n digits, the sign in front.
std::string PadInt(int value, int digits) {
  return value < 0 ? "-" + PadLeftZeros(std::to_string(-static_cast<int64_t>(value)), digits)
                   : PadLeftZeros(std::to_string(value), digits);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads count characters as a decimal number after skipping non-digits; the
// default when fewer are left (nothing consumed) or they form no number.
int TakeNumber(std::string_view& rest, size_t count, int def) {
  size_t skip = 0;
  while (skip < rest.size() && !IsDigit(rest[skip])) ++skip;
  // Separators are skipped only if enough characters follow: from "-05-17" a count of 2 takes "05"
  // and leaves "-17", while a failed read leaves the text untouched.
  if (rest.size() - skip < count) return def;
  const int64_t value = ParseInt64(rest.substr(skip, count), def);
  rest.remove_prefix(skip + count);
  return static_cast<int>(value);
}

bool AllBase62(std::string_view text) {
  for (char c : text) {
    if (Base62Value(c) < 0) return false;
  }
  return true;
}

}  // namespace

bool TryEncodeDateTime(const DateTimeParts& p, double& value) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12) return false;
  if (p.day < 1 || p.day > DaysInMonth(p.year, p.month)) return false;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59) return false;
  if (p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) return false;
  const auto days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kEpochDays);
  const int64_t ms = ((p.hour * 60 + p.minute) * 60 + p.second) * int64_t{1000} + p.millisecond;
  const double time = static_cast<double>(ms) / kMsPerDay;
  // Before the epoch the fraction still runs forward in the day but is subtracted: 29 December
  // 1899 06:00 is -1.25, not -0.75.
  value = days < 0 ? days - time : days + time;
  return true;
}

DateTimeParts DecodeDateTime(double value) {
  // Outside years 1 to 9999 (and NaN) nothing sensible can be decoded.
  if (!(value > -693594.0 && value < 2958466.0)) value = 0;
  int64_t days = 0;
  int64_t ms = 0;
  if (value >= 0) {
    // Rounding the whole value to milliseconds lets a time just short of midnight carry into the
    // next day.
    const auto total = static_cast<int64_t>(std::llround(value * kMsPerDay));
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    days = static_cast<int64_t>(std::trunc(value));
    // The day is already fixed by truncation here, so a time that rounds up to a full day is held
    // at 23:59:59.999.
    ms = std::min<int64_t>(kMsPerDay - 1,
                           std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay));
  }
  DateTimeParts parts;
  CivilFromDays(days + kEpochDays, parts);
  parts.hour = static_cast<int>(ms / 3600000);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

std::string FormatYMD(std::string_view seps, double date) {
  const DateTimeParts p = PartsOf(date);
  std::string out = PadInt(p.year, 4);
  out += Sep(seps, 1);
  out += PadInt(p.month, 2);
  out += Sep(seps, 1);
  out += PadInt(p.day, 2);
  return out;
}

std::string FormatYMDH(std::string_view seps, double date) {
  // Now is read once and passed down; separate readings around midnight could join yesterday's
  // date to hour 00. The longer formats do the same.
  if (date == 0) date = Now();
  std::string out = FormatYMD(seps, date);
  out += Sep(seps, 2);
  out += PadInt(DecodeDateTime(date).hour, 2);
  return out;
}

std::string FormatYMDHN(std::string_view seps, double date) {
  if (date == 0) date = Now();
  std::string out = FormatYMDH(seps, date);
  out += Sep(seps, 3);
  out += PadInt(DecodeDateTime(date).minute, 2);
  return out;
}

std::string FormatYMDHNS(std::string_view seps, double date) {
  if (date == 0) date = Now();
  std::string out = FormatYMDHN(seps, date);
  out += Sep(seps, 3);
  out += PadInt(DecodeDateTime(date).second, 2);
  return out;
}

std::string FormatHNSZ(std::string_view seps, double time) {
  const DateTimeParts p = PartsOf(time);
  std::string out = PadInt(p.hour, 2);
  out += seps;
  out += PadInt(p.minute, 2);
  out += seps;
  out += PadInt(p.second, 2);
  out += seps;
  out += PadInt(p.millisecond, 3);
  return out;
}

std::string FormatDateCode(std::string_view sep, double date) {
  const DateTimeParts p = PartsOf(date);
  std::string out = std::to_string(p.year);
  out += sep;
  out += Base62Digit(p.month);
  out += sep;
  out += Base62Digit(p.day);
  return out;
}

std::string FormatDateTimeCode(std::string_view sep, double date) {
  if (date == 0) date = Now();
  const DateTimeParts p = DecodeDateTime(date);
  // With an empty sep, 17 May 2024 13:45:30 gives "20245H" here, and the loop adds "DjU".
  std::string out = FormatDateCode(sep, date);
  for (int part : {p.hour, p.minute, p.second}) {
    out += sep;
    out += Base62Digit(part);
  }
  return out;
}

std::string ExpandDateCode(std::string_view code) {
  const size_t equals = code.find('=');
  // An "=" from the fourth character on ends the code; an earlier one is kept as part of it.
  if (equals != std::string_view::npos && equals >= 3) code = code.substr(0, equals);
  std::string out;
  size_t i = 0;
  // Copies up to and including the fourth digit, the year; other characters on the way, such as a
  // leading letter, are kept but not counted.
  for (int digits = 0; i < code.size() && digits < 4; ++i) {
    out += code[i];
    if (IsDigit(code[i])) ++digits;
  }
  const std::string_view rest = code.substr(i);
  auto base62 = [&](size_t from, size_t count) {
    for (size_t k = from; k < from + count; ++k) out += PadInt(Base62Value(rest[k]), 2);
  };
  // The length left after the year selects the form: "5H" becomes "0517", "5HDjU" becomes
  // "0517134530", and "0517DjU" keeps its decimal date and expands only the time. Other lengths
  // are copied as they are.
  if (rest.size() == 2) {
    base62(0, 2);
  } else if (rest.size() == 5) {
    base62(0, 5);
  } else if (rest.size() == 7) {
    out += rest.substr(0, 4);
    base62(4, 3);
  } else {
    out += rest;
  }
  return out;
}

double DateCodeToDateTime(std::string_view text, double def) {
  if (text.size() < 4) return def;
  if (!IsDigit(text[0])) text.remove_prefix(1);
  DateTimeParts p;
  std::string_view rest = text;
  p.year = TakeNumber(rest, 4, 0);
  if (p.year == 0) return def;
  // Separators are not base-62 digits, so "-05-1" is not mistaken for a coded date and time
  // although it has five characters.
  if ((rest.size() == 2 || rest.size() == 5) && AllBase62(rest.substr(0, 2))) {
    p.month = Base62Value(rest[0]);
    p.day = Base62Value(rest[1]);
    if (rest.size() == 5 && AllBase62(rest.substr(2))) {
      p.hour = Base62Value(rest[2]);
      p.minute = Base62Value(rest[3]);
      p.second = Base62Value(rest[4]);
    }
  } else {
    // A missing month or day counts as 1 and a missing time part as 0, so "2024" means 1 January
    // 2024, midnight.
    p.month = TakeNumber(rest, 2, 1);
    p.day = TakeNumber(rest, 2, 1);
    if (rest.size() == 3) {
      if (AllBase62(rest)) {
        p.hour = Base62Value(rest[0]);
        p.minute = Base62Value(rest[1]);
        p.second = Base62Value(rest[2]);
      }
    } else {
      p.hour = TakeNumber(rest, 2, 0);
      p.minute = TakeNumber(rest, 2, 0);
      p.second = TakeNumber(rest, 2, 0);
      p.millisecond = TakeNumber(rest, 3, 0);
    }
  }
  double value = def;
  // Parts that form no real date, as in "20240230", are refused here and give def.
  return TryEncodeDateTime(p, value) ? value : def;
}

std::string FormatDuration(int64_t seconds) {
  // Smaller units are cut off, not rounded: 59 gives "59 sec", 3599 "59 min" and 3660 "1:01", in
  // hours and minutes.
  if (seconds < 60) return std::to_string(seconds) + " sec";
  const int64_t minutes = seconds / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + ":" + PadLeftZeros(std::to_string(minutes % 60), 2);
}

std::string SecondsToHMS(int64_t seconds) {
  if (seconds < 0) return "-" + SecondsToHMS(-seconds);
  // Hours are not wrapped into days: 3725 gives "1:02:05" and 90000 gives "25:00:00".
  return std::to_string(seconds / 3600) + ":" + PadLeftZeros(std::to_string(seconds / 60 % 60), 2) +
         ":" + PadLeftZeros(std::to_string(seconds % 60), 2);
}

}  // namespace orv
