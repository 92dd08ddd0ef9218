// Dates kept as text in the older records: day-month-year with an English
// three-letter month and a 24-hour time, for example "05-Aug-2010 14:30".
// The writer shifted by the time zone and by the daylight-saving state of the
// moment of conversion (not of the date); both directions do the same, so a
// formatted text parses back to the same seconds. That rule stays for the
// texts the reader writes; the moment a scan was taken is read from its text
// with the daylight-saving state the date itself had (readDateAsOfItsDay).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Dovra {

struct LocalZone {
    long secondsWest = 0;
    bool daylightNow = false;
    // The system's zone at this moment (the moment as the date clock tells it).
    static LocalZone system();
};

// The clock the conversions take "now" from; null restores the system clock.
// Answers the previous one. Tests fix "now" so a season cannot change a result.
using DateClock = std::time_t (*)();
DateClock setDateClock(DateClock clock);

// Seconds since 1970 (UTC) as text; 0 gives "unknown".
std::string formatDate(int64_t seconds, const LocalZone& zone = LocalZone::system());
// Text to seconds since 1970 (UTC), or 0 when it is not a date of 1970-2037.
int64_t parseDate(const std::string& text, const LocalZone& zone = LocalZone::system());
// The same text read as the system's local wall-clock time of that day, with
// the offset and daylight-saving state in force then; 0 when parseDate gives 0.
// A time that the clocks skipped or passed twice takes the C library's choice.
int64_t readDateAsOfItsDay(const std::string& text);

} // namespace Dovra
