// Dates kept as text in the older records: day-month-year with an English
// three-letter month and a 24-hour time, for example "05-Aug-2010 14:30".
// The writer shifted by the time zone and by the daylight-saving state of the
// moment of conversion (not of the date); both directions do the same, so a
// formatted text parses back to the same seconds.
#pragma once

#include <cstdint>
#include <string>

namespace Dovra {

struct LocalZone {
    long secondsWest = 0;
    bool daylightNow = false;
    // The system's zone at this moment.
    static LocalZone system();
};

// Seconds since 1970 (UTC) as text; 0 gives "unknown".
std::string formatDate(int64_t seconds, const LocalZone& zone = LocalZone::system());
// Text to seconds since 1970 (UTC), or 0 when it is not a date of 1970-2037.
int64_t parseDate(const std::string& text, const LocalZone& zone = LocalZone::system());

} // namespace Dovra
