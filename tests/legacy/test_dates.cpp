#include "DateText.h"

#include <gtest/gtest.h>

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
