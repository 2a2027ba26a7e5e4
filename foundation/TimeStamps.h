#pragma once

#include <string>
#include <string_view>

namespace orv {

// The current local time (the clock seam) as 14 digits YYYYMMDDHHNNSS.
std::string NowTimeStamp();
// A 14-digit stamp as a date-time (milliseconds 0); Default when the text has
// another length or its parts are no valid date and time.
double TimeStampToDateTime(std::string_view stamp, double def);
// The stamp of something done now, after Newest, the newest stamp already
// held of what it changes: now, or one second after Newest where the clock
// stands at or before it (a clock behind the computer that wrote Newest, or
// put back). What is done after a change was seen so sorts after it.
std::string StampAfter(std::string_view newest);

}  // namespace orv
