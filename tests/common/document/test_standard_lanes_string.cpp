/*
 * Checks the text form of a standard lane selection, where lane numbers mix with the words "first"
 * and "last". One table sends each text through parsing, expansion to lane numbers and
 * normalizing; a second test goes the other way, from the flags of a LaneFrame to text.
 */
#include "document/StandardLanesString.h"

#include "model/LaneFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(StandardLanesString, ParseNumbersAndWords)
{
    struct Case
    {
        const char* text;
        int highest;
        QList<int> parsed;
        bool first;
        bool last;
        int laneCount;
        QList<int> laneNumbers;
        const char* normalized;
    };
    // Repeats and unreadable parts such as "5-7" are dropped. A highest of 0 sets no upper limit,
    // so 1 and 6 survive. "first,1,4" parses to 1 and 4, but normalizes to "first, 4" because the
    // word already covers lane 1.
    const Case cases[] = {
        {"3 first 3", 10, {3}, true, false, 10, {3, 1}, "first, 3"},
        {"last,10", 10, {}, false, true, 10, {10}, "last"},
        {"10,last", 10, {10}, false, true, 10, {10}, "10, last"},
        {"0,5,120", 99, {5}, false, false, 10, {5}, "5"},
        {"FIRST Last", 0, {}, true, true, 8, {1, 8}, "first, last"},
        {"1, 6, last", 0, {1, 6}, false, true, 8, {1, 6, 8}, "1, 6, last"},
        {"first,1,4", 10, {1, 4}, true, false, 8, {1, 4}, "first, 4"},
        {"5-7, x, 2", 10, {2}, false, false, 8, {2}, "2"},
        {"", 10, {}, false, false, 8, {}, ""},
        {"12 1", 10, {1}, false, false, 10, {1, 12}, "1"},
    };
    for (const Case& c : cases) {
        const StandardLanesString s(c.text);
        // The outputs start with wrong contents, so parse() must overwrite them even for empty
        // text.
        QList<int> lanes{42};
        bool first = true, last = true;
        s.parse(lanes, first, last, c.highest);
        EXPECT_EQ(lanes, c.parsed) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
        EXPECT_EQ(s.laneNumbers(c.laneCount), c.laneNumbers) << c.text;
        EXPECT_EQ(s.normalizedText(c.highest), c.normalized) << c.text;
    }
}

OstrelNative::LaneFrame frameWithStandardLanes(int laneCount, const QList<int>& standardLanes)
{
    OstrelNative::LaneFrame frame(OstrelNative::RectF(0, 0, 400, 300));
    for (int i = 1; i <= laneCount; ++i) {
        // Lanes sit at the middle of equal shares: lane 1 of 8 is at 0.5 / 8 = 0.0625.
        OstrelNative::Lane* lane = frame.addLane(i, (i - 0.5) / laneCount, (i - 0.5) / laneCount, 10);
        lane->setStandardLane(standardLanes.contains(i));
    }
    return frame;
}

TEST(StandardLanesString, DisplayTextOfAFrame)
{
    StandardLanesString s("ignored");
    EXPECT_EQ(s.displayText(frameWithStandardLanes(8, {1, 4, 8})), "first, 4, last");
    // The call also replaced the stored text, in a form without spaces and with a closing comma.
    EXPECT_EQ(s.text(), "first,4,last,");
    // A single lane is both first and last, but is named once.
    EXPECT_EQ(s.displayText(frameWithStandardLanes(1, {1})), "first");
    EXPECT_EQ(s.displayText(frameWithStandardLanes(5, {})), "");
    EXPECT_EQ(s.displayText(frameWithStandardLanes(5, {3})), "3");
}

} // namespace
