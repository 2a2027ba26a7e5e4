#pragma once

#include <string>
#include <string_view>

namespace orv {

// The current local time (the clock seam) as 14 digits YYYYMMDDHHNNSS.
std::string NowTimeStamp();
// A 14-digit stamp as a date-time (milliseconds 0); Default when the text has
// another length or its parts are no valid date and time.
double TimeStampToDateTime(std::string_view stamp, double def);
// A stamp of 14 digits or a date code as a date-time; 0 when it is empty or
// no valid date and time.
double StampTime(std::string_view stamp);

// The time this program stamps what it writes now with (a history line, a
// value, a deletion marker): the clock's time, but never before NewestHeld,
// the newest time it already holds of the same history or document (the
// other computer's clock may run ahead of this one's, or this one's may have
// been put back); and after Replaced, the time of what the write replaces or
// must follow, one second after it where the clock does not stand after it.
// So what the learner did after seeing a change sorts after that change on
// every computer. Both are date-times, 0 holding nothing; the result is a
// whole second.
double WriteTime(double newest_held, double replaced = 0);
// The same with stamps (14 digits or date codes, an empty or malformed one
// holding nothing), answered as 14 digits.
std::string WriteStamp(std::string_view newest_held, std::string_view replaced = {});

}  // namespace orv
