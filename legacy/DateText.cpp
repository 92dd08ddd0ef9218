/*
 * Converts between seconds since 1970 and day-month-year text. formatDate shifts the seconds to
 * local time, then peels off years and months; parseDate cuts the time off at the colon, splits
 * the rest into tokens, and adds the days back up before undoing the shift. readDateAsOfItsDay
 * uses parseDate for the fields alone and leaves the zone to the C library. The replaceable date
 * clock is shared by the whole process and affects only the daylight-saving state that
 * LocalZone::system reports.
 */
#include "DateText.h"

#include "TextUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace Dovra {

namespace {
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Months count from 0 here and in daysIn, while parseDate counts them from 1. February's leap day
// is added by daysIn.
constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int64_t kDay = 86400;
// Token values beyond this are nonsense for a date; capping keeps the sums exact.
constexpr int64_t kNumberCap = 1000000000;

bool isLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int64_t year, int month)
{
    return month == 1 && isLeap(year) ? 29 : kDays[month];
}

int64_t floorDiv(int64_t a, int64_t b)
{
    // Rounds down where plain division rounds towards zero: -1 second falls on day -1, not day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Leading decimal digits (after blanks and a sign), capped.
int64_t numberOf(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // Below the cap one more digit gives at most 9,999,999,999, which fits easily; the next digit
    // brings the value back to the cap. Text without digits gives 0.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value >= kNumberCap ? kNumberCap : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// Month 1-12 from a name, or 0 when nothing matches (counted as January).
int monthOfName(const std::string& name)
{
    for (int m = 0; m < 12; ++m)
        if (startsWithNoCase(name, kMonths[m]) || equalsNoCase(name, kMonthNames[m]))
            return m + 1;
    return 0;
}

DateClock gDateClock = nullptr;
} // namespace

DateClock setDateClock(DateClock clock)
{
    const DateClock previous = gDateClock;
    gDateClock = clock;
    return previous;
}

LocalZone LocalZone::system()
{
    // Sets the global timezone read below, which counts seconds west of UTC without daylight
    // saving; one hour east is -3600.
    tzset();
    LocalZone zone;
    zone.secondsWest = timezone;
    const std::time_t now = gDateClock ? gDateClock() : std::time(nullptr);
    std::tm local{};
    zone.daylightNow = localtime_r(&now, &local) && local.tm_isdst > 0;
    return zone;
}

std::string formatDate(int64_t seconds, const LocalZone& zone)
{
    // Zero is reserved for a missing date, matching the 0 that parseDate gives for text it
    // refuses.
    if (seconds == 0)
        return "unknown";
    const int64_t local = seconds - zone.secondsWest + (zone.daylightNow ? 3600 : 0);
    int64_t days = floorDiv(local, kDay);
    // Lies in 0 to 86399 even before 1970, because the day was rounded down.
    const int64_t inDay = local - days * kDay;
    // Whole 400-year cycles first, so any span takes a few hundred steps.
    const int64_t cycles = floorDiv(days, 146097);
    days -= cycles * 146097;
    int64_t year = 1970 + 400 * cycles;
    if (days >= 0) {
        while (days >= (isLeap(year) ? 366 : 365)) {
            days -= isLeap(year) ? 366 : 365;
            ++year;
        }
    } else {
        while (days < 0) {
            --year;
            days += isLeap(year) ? 366 : 365;
        }
    }
    int month = 0;
    while (days >= daysIn(year, month)) {
        days -= daysIn(year, month);
        ++month;
    }
    char text[64];
    // Days and months are zero-based up to here. Seconds within the minute are dropped, so 86399
    // prints as 23:59.
    std::snprintf(text, sizeof text, "%02ld-%s-%04ld %02ld:%02ld", static_cast<long>(days + 1), kMonths[month],
                  static_cast<long>(year), static_cast<long>(inDay / 3600), static_cast<long>(inDay % 3600 / 60));
    return text;
}

int64_t parseDate(const std::string& input, const LocalZone& zone)
{
    const std::string text = input.substr(0, 63);
    std::string datePart = text;
    int64_t hour = 0, minute = 0;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        // Walks back from the colon over blanks and digits to the start of the hour. In
        // "05-Aug-2010 14:30" the colon is at 14 and the hour at 12, so the date part is the first
        // 11 characters, without the separator. If the hour is missing, the year is taken for it,
        // and the two tokens left are too few.
        std::size_t start = colon;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
            --start;
        datePart = start > 0 ? text.substr(0, start - 1) : std::string();
        // "hour : minute", blanks allowed around the colon.
        std::size_t at = start;
        auto number = [&](int64_t& value) {
            while (at < text.size() && text[at] == ' ')
                ++at;
            const std::size_t first = at;
            if (at < text.size() && (text[at] == '-' || text[at] == '+'))
                ++at;
            if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
                return false;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            value = numberOf(text.substr(first, at - first));
            return true;
        };
        if (!number(hour))
            return 0;
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at >= text.size() || text[at] != ':')
            return 0;
        ++at;
        if (!number(minute))
            return 0;
    }

    std::vector<std::string> tokens;
    std::string current;
    for (char c : datePart) {
        // strchr would also find the terminator, so a null character must be kept from counting as
        // a separator.
        if (c != '\0' && std::strchr("/-. ,=\\':", c)) {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(current);
    // Tokens after the third are ignored.
    if (tokens.size() < 3)
        return 0;

    int64_t day, month, year;
    // A name in either of the first two places settles which is the month. With numbers alone the
    // day comes first: 05/08/2010 is 5 August.
    if (isAllLetters(tokens[0])) {
        month = monthOfName(tokens[0]);
        day = numberOf(tokens[1]);
        year = numberOf(tokens[2]);
    } else if (isAllLetters(tokens[1])) {
        day = numberOf(tokens[0]);
        month = monthOfName(tokens[1]);
        year = numberOf(tokens[2]);
    } else {
        day = numberOf(tokens[0]);
        month = numberOf(tokens[1]);
        year = numberOf(tokens[2]);
    }
    // 99 becomes 1999 and 37 becomes 2037, but 38 to 69 become years past 2037 and are refused
    // next.
    if (year >= 0 && year < 100)
        year += year < 70 ? 2000 : 1900;
    // The month limit also keeps daysIn inside its table.
    if (year < 1970 || year > 2037 || month > 12)
        return 0;

    int64_t days = 0;
    for (int64_t y = 1970; y < year; ++y)
        days += isLeap(y) ? 366 : 365;
    // Adds the full months before this one; month 0, an unmatched name, adds none, just like
    // January.
    for (int m = 0; m + 1 < month; ++m)
        days += daysIn(year, m);
    // For 05-Aug-2010 the sum is 14610 days to the start of 2010, 212 up to August and 4 more:
    // 14826.
    days += day - 1;
    const int64_t local = days * kDay + hour * 3600 + minute * 60;
    // Exactly reverses the shift in formatDate, so both need the same zone.
    return local + zone.secondsWest - (zone.daylightNow ? 3600 : 0);
}

int64_t readDateAsOfItsDay(const std::string& text)
{
    // Read in a zone without offset, the seconds are the wall-clock fields.
    const int64_t wall = parseDate(text, LocalZone());
    if (wall == 0)
        return 0;
    // gmtime_r splits the value without any shift, giving back the fields as written.
    const std::time_t wallTime = static_cast<std::time_t>(wall);
    std::tm fields{};
    if (!gmtime_r(&wallTime, &fields))
        return 0;
    fields.tm_isdst = -1; // the state of that day, not of today
    tzset();
    // Takes the fields as local time and finds the offset itself: 14:30 in August, two hours ahead
    // of UTC, gives 12:30 UTC even when run in winter.
    const std::time_t utc = std::mktime(&fields);
    return utc == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(utc);
}

} // namespace Dovra
