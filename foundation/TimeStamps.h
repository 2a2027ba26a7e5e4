#pragma once

#include <string>
#include <string_view>

namespace orv {

// The current local time (the clock seam) as 14 digits YYYYMMDDHHNNSS.
std::string NowTimeStamp();
// A 14-digit stamp as a date-time (milliseconds 0); Default when the text has
// another length or its parts are no valid date and time.
double TimeStampToDateTime(std::string_view stamp, double def);

}  // namespace orv
