// The bench's correlation lane finder on synthetic gels with known lanes.
#include "SyntheticGel.h"

#include "bench/CImageLaneFinder.h"
#include "bench/CImageLaneFinderResults.h"

#include "image/RawImage.h"
#include "system/Exception.h"
#include "toolkit/Profile.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace {

// When ok is false the results pointer is empty, so a test must assert ok before it dereferences
// results.
struct Found
{
    bool ok = false;
    std::unique_ptr<CImageLaneFinderResults> results;
};

// Runs one search over the whole image. The claim is a local that lives until the return, because
// the finder is handed a bare pointer into its pixels. Height goes in before width, since the
// constructor takes rows first.
Found findLanes(const OstrelNative::RawImage& image, int32_t followLanes)
{
    OstrelNative::RawImageConstClaim claim(image);
    const CImageLaneFinder finder(claim.data(), static_cast<uint32_t>(image.height()),
                                  static_cast<uint32_t>(image.width()));
    // Starts as null because a failed search leaves the caller's pointer as it was, and that null
    // then passes harmlessly into reset().
    CImageLaneFinderResults* raw = nullptr;
    Found found;
    found.ok = finder.mFindLanes(&raw, 0.75, 20.0, 7, followLanes);
    // On success the finder hands over a heap object, and from here the unique_ptr owns it.
    found.results.reset(raw);
    return found;
}

struct StraightGel
{
    int lanes;
    int width;
    int height;
    float spacing;
    float laneWidth;
};

class StraightLanes : public ::testing::TestWithParam<StraightGel>
{
};

TEST_P(StraightLanes, EveryCentreIsFoundWithinOnePixelAndFollowedStraightDown)
{
    const StraightGel gel = GetParam();
    LumistoTest::SyntheticGelOptions o;
    o.width = gel.width;
    o.height = gel.height;
    o.laneCount = gel.lanes;
    o.laneSpacing = gel.spacing;
    o.laneWidth = gel.laneWidth;
    // Gives the two gels the fixed seeds 14 and 19.
    o.seed = 7 + gel.lanes;
    const LumistoTest::SyntheticGel made = LumistoTest::makeSyntheticGel(o);

    for (const int32_t follow : {0, 1}) {
        SCOPED_TRACE(follow);
        const Found found = findLanes(*made.image, follow);
        // Has to stop the test here, as results is null after a failed search.
        ASSERT_TRUE(found.ok);
        const CImageLaneFinderResults& r = *found.results;
        // Also fatal, because the loop below indexes the lane tables up to gel.lanes and would run
        // past them if fewer lanes were found.
        ASSERT_EQ(r.laneCount(), gel.lanes);
        EXPECT_EQ(r.imageRows(), gel.height);
        EXPECT_EQ(r.imageColumns(), gel.width);
        for (int j = 0; j < gel.lanes; ++j) {
            EXPECT_NEAR(r.lanePositions()[j], made.laneCentres[j], 1.0) << "lane " << j;
            // The last number is an index and not a count, hence the <=. Without following, k
            // takes the value 0 alone; with following it runs from 0 to 6.
            for (int k = 0; k <= r.mGetLastInterpolationNumber(); ++k)
                EXPECT_NEAR(r.mGetLaneControlPoint(j, k), made.laneCentres[j], 1.5) << "lane " << j << " row " << k;
        }
        if (follow == 0) {
            // Positions only: one row, the top of the lane region.
            EXPECT_EQ(r.interpolationCount(), 1);
            EXPECT_EQ(r.mGetLaneInterpolationNumber(0), r.topRow());
        } else {
            EXPECT_EQ(r.interpolationCount(), 7);
            EXPECT_EQ(r.mGetLaneInterpolationNumber(0), r.topRow());
            EXPECT_EQ(r.mGetLaneInterpolationNumber(6), r.bottomRow());
        }
        // Two rows at either edge stay outside the lane region: for 500 rows it may reach from row
        // 2 to row 497.
        EXPECT_GE(r.topRow(), 2);
        EXPECT_LE(r.bottomRow(), gel.height - 3);
        EXPECT_LT(r.topRow(), r.bottomRow());
    }
}

// Both gels leave room at the sides: 7 lanes at 90 take 630 of 700 columns, and 12 at 85 take 1020
// of 1100.
INSTANTIATE_TEST_SUITE_P(Gels, StraightLanes,
                         ::testing::Values(StraightGel{7, 700, 500, 90.0f, 60.0f},
                                           StraightGel{12, 1100, 600, 85.0f, 55.0f}),
                         [](const ::testing::TestParamInfo<StraightGel>& info) {
                             // Names the cases 7Lanes and 12Lanes. GoogleTest needs these names to
                             // be unique, so another gel with 7 or 12 lanes would need a longer
                             // name.
                             return std::to_string(info.param.lanes) + "Lanes";
                         });

TEST(CorrelationLaneFinder, StripsFollowTheRowCount)
{
    struct Case
    {
        uint32_t rows;
        int32_t maxStrips;
        uint32_t height;
        uint32_t count;
    };
    // The pairs 59/60 and 239/240 sit on either side of a step in strip height. In this table
    // strips are 20 rows high below 60 rows and 30 high below 240. From there the height is rows /
    // maxStrips rounded down to an even number: 500 / 7 gives 71, so 70. The count is rows /
    // height, capped at maxStrips: 150 / 30 gives 5.
    const Case cases[] = {
        {40, 7, 20, 2}, {50, 7, 20, 2}, {59, 7, 20, 2}, {60, 7, 30, 2},  {150, 7, 30, 5},
        {239, 7, 30, 7}, {240, 7, 34, 7}, {300, 7, 42, 7}, {500, 7, 70, 7},
    };
    for (const Case& c : cases) {
        uint32_t height = 0, count = 0;
        ASSERT_TRUE(CImageLaneFinder::stripGeometry(c.rows, c.maxStrips, height, count));
        EXPECT_EQ(height, c.height) << c.rows << " rows";
        EXPECT_EQ(count, c.count) << c.rows << " rows";
        // Rows below the last strip take no part: 490..499 of 500.
        EXPECT_LE(height * count, c.rows);
    }
    uint32_t height = 0, count = 0;
    // Zero strips is refused through the return value, not by an exception.
    EXPECT_FALSE(CImageLaneFinder::stripGeometry(500, 0, height, count));
}

TEST(CorrelationLaneFinder, ImagesUnderFortyPixelsOnASideAreRefused)
{
    // Larger than any size tried below, so the finder stays inside the buffer whichever rows and
    // columns it is told.
    const std::vector<uint16_t> pixels(100 * 100, 1000);
    struct Size
    {
        uint32_t rows, columns;
        bool refused;
    };
    for (const Size s : {Size{39, 100, true}, Size{100, 39, true}, Size{40, 40, false}}) {
        // Either the line after the constructor or the handler runs, so a missing refusal and an
        // unexpected one both fail.
        try {
            CImageLaneFinder finder(pixels.data(), s.rows, s.columns);
            EXPECT_FALSE(s.refused) << s.rows << " x " << s.columns;
        } catch (const OstrelNative::CError& e) {
            EXPECT_TRUE(s.refused) << s.rows << " x " << s.columns;
            EXPECT_EQ(e.code, 2);
            EXPECT_STREQ(e.where, "Image must be 10 rows X 10 columns  at least in CImageLaneFinder");
        }
    }
}

TEST(CorrelationLaneFinder, AFlatImageFindsNothingAndLeavesTheResultsAlone)
{
    const std::vector<uint16_t> pixels(200 * 300, 1234);
    const CImageLaneFinder finder(pixels.data(), 200, 300);
    // Lives on the stack and is passed as if it were an earlier result. A finder that replaced the
    // pointer on failure would be caught by the comparison below.
    CImageLaneFinderResults sentinel({1}, 2, 3, 200, 300);
    CImageLaneFinderResults* results = &sentinel;
    for (const int32_t follow : {0, 1}) {
        EXPECT_FALSE(finder.mFindLanes(&results, 0.75, 20.0, 7, follow));
        EXPECT_EQ(results, &sentinel);
    }
}

TEST(CorrelationLaneFinder, AccessorsRejectIndicesOutsideTheirTables)
{
    // The control points lie row after row with three lanes in each, so lane 1 in row 2 is entry 2
    // * 3 + 1 = 7, which is 42.
    const CImageLaneFinderResults r({10, 40, 70}, 5, 90, {5, 50, 90},
                                    {10, 40, 70, 11, 41, 71, 12, 42, 72}, 100, 80);
    EXPECT_EQ(r.mGetLastLaneNumber(), 2);
    EXPECT_EQ(r.mGetLastInterpolationNumber(), 2);
    EXPECT_EQ(r.mGetLaneControlPoint(1, 2), 42);
    EXPECT_EQ(r.mGetLaneInterpolationNumber(1), 50);

    // Turns a call into the text of its exception. A call that does not throw yields a text that
    // matches none of the expected messages, so it fails too.
    const auto message = [](auto call) {
        try {
            call();
        } catch (const OstrelNative::Exception& e) {
            return e.message().toStdString();
        }
        return std::string("no error");
    };
    const std::string badLane = "Invalid laneNUmber in mReturnLaneControlPoint() in CImageImageLaneFinderResults";
    const std::string badRow =
        "Invalid laneInterpolationNumber in mGetLaneControlPoint() in CImageImageLaneFinderResults";
    const std::string badNumber = "Invalid argument in mGetLaneInterpolationNumber() in CImageImageLaneFinderResults";
    // With three lanes and three rows, -1 and 3 are the nearest indices outside the tables.
    EXPECT_EQ(message([&] { r.mGetLaneControlPoint(-1, 0); }), badLane);
    EXPECT_EQ(message([&] { r.mGetLaneControlPoint(3, 0); }), badLane);
    // The lane is checked first.
    EXPECT_EQ(message([&] { r.mGetLaneControlPoint(3, 3); }), badLane);
    EXPECT_EQ(message([&] { r.mGetLaneControlPoint(0, -1); }), badRow);
    EXPECT_EQ(message([&] { r.mGetLaneControlPoint(0, 3); }), badRow);
    EXPECT_EQ(message([&] { r.mGetLaneInterpolationNumber(-1); }), badNumber);
    EXPECT_EQ(message([&] { r.mGetLaneInterpolationNumber(3); }), badNumber);
}

} // namespace
