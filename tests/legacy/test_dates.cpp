#include "DateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Dovra;

namespace {
constexpr int64_t k5Aug2010 = 1280966400; // 2010-08-05 00:00 UTC

LocalZone zone(long west, bool daylight)
{
    LocalZone z;
    z.secondsWest = west;
    z.daylightNow = daylight;
    return z;
}
} // namespace

TEST(LegacyDates, ParsesTheTextsOlderFilesHold)
{
    const LocalZone utc = zone(0, false);
    const struct {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"05-Aug-2010 14:30", k5Aug2010 + 14 * 3600 + 30 * 60},
        {"Aug 5, 10", k5Aug2010},
        {"5 August 2010", k5Aug2010},
        {"5/8/2010", k5Aug2010},
        {"05.AUG.2010 14 : 30", k5Aug2010 + 14 * 3600 + 30 * 60},
        {"29-Feb-2012 00:00", 1330473600},
        {"01-Jan-70 00:01", 60},
        {"05-Xyz-2010", 1262649600}, // an unknown month counts as January
        {"05-Aug-2040 10:00", 0},    // outside 1970-2037
        {"05-13-2010", 0},
        {"05-Aug", 0},
        {"05-Aug-2010 14:", 0}, // a time needs both numbers
        {"", 0},
        {"unknown", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDate(c.text, utc), c.seconds) << c.text;
}

TEST(LegacyDates, FormattedTextsParseBackInAnyZone)
{
    for (const LocalZone& z : {zone(0, false), zone(-3600, true), zone(18000, false), zone(-34200, true)}) {
        for (int64_t t : {k5Aug2010 + 14 * 3600 + 30 * 60, int64_t(951782400) /* 29 Feb 2000 */, int64_t(2145873600) /* 31 Dec 2037 noon */}) {
            const std::string text = formatDate(t, z);
            EXPECT_EQ(parseDate(text, z), t) << text;
        }
    }
    EXPECT_EQ(formatDate(k5Aug2010 + 14 * 3600 + 30 * 60, zone(0, false)), "05-Aug-2010 14:30");
    // Seconds west of UTC and daylight saving now both shift the local text.
    EXPECT_EQ(formatDate(k5Aug2010, zone(-3600, true)), "05-Aug-2010 02:00");
    EXPECT_EQ(formatDate(k5Aug2010, zone(3600, false)), "04-Aug-2010 23:00");
    EXPECT_EQ(formatDate(0, zone(0, false)), "unknown");
    // Far dates from damaged files are formatted without walking every year.
    EXPECT_EQ(formatDate(int64_t(1) << 60, zone(0, false)), "13-May-36534630048 13:56");
}

namespace {
std::time_t gNow = 0;
std::time_t fixedNow()
{
    return gNow;
}

// The process's time zone for one scope.
struct ZoneScope {
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone)
            previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (hadZone)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool hadZone = false;
    std::string previous;
};
} // namespace

// The runtime's own rule shifts by the daylight-saving state of "now"; the
// reading of a scan's moment takes the state of the date's own day, so it does
// not move with the season of the reading.
TEST(LegacyDates, TheDaysOwnDaylightSavingStateDoesNotMoveWithTheSeason)
{
    const ZoneScope berlin("Europe/Berlin");
    const DateClock previous = setDateClock(&fixedNow);
    const int64_t summerAfternoon = k5Aug2010 + 12 * 3600 + 30 * 60; // 14:30 CEST
    for (const std::time_t now : {std::time_t(1768478400), std::time_t(1784116800)}) { // 15 Jan, 15 Jul 2026
        gNow = now;
        const LocalZone zone = LocalZone::system();
        EXPECT_EQ(zone.secondsWest, -3600);
        EXPECT_EQ(zone.daylightNow, now != 1768478400);
        EXPECT_EQ(readDateAsOfItsDay("05-Aug-2010 14:30"), summerAfternoon);
        EXPECT_EQ(readDateAsOfItsDay("15-Jan-2010 09:05"), int64_t(1263546300) - 3600);
        // Texts keep their wall-clock time through the runtime's rule in any season.
        EXPECT_EQ(formatDate(parseDate("05-Aug-2010 14:30", zone), zone), "05-Aug-2010 14:30");
    }
    gNow = 1768478400;
    EXPECT_EQ(parseDate("05-Aug-2010 14:30"), summerAfternoon + 3600); // the runtime's winter reading
    EXPECT_EQ(readDateAsOfItsDay("unknown"), 0);
    EXPECT_EQ(readDateAsOfItsDay("05-Aug-2040 10:00"), 0);
    setDateClock(previous);
}
