#include "model/LaneFrame.h"
#include "profiles/LaneTrace.h"
#include "system/Exception.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace OstrelNative;

namespace {

// An image whose pixel (x, y) holds value(x, y).
std::unique_ptr<RawImage> imageOf(int32_t w, int32_t h, const std::function<uint16_t(int32_t, int32_t)>& value)
{
    auto image = createRawImage(ImageSize{w, h}, 65535);
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            claim.setPixel(x, y, value(x, y));
    return image;
}

std::vector<uint16_t> traced(const LaneTrace& t)
{
    return t.values() ? std::vector<uint16_t>(t.values(), t.values() + t.count()) : std::vector<uint16_t>();
}

} // namespace

TEST(LaneTraceTest, OneValuePerCoveredRow)
{
    // The centre line runs from y = 10.2 to y = 50.8: rows 11 to 50.
    auto image = imageOf(400, 60, [](int32_t, int32_t y) { return uint16_t(100 + y); });
    LaneFrame frame(RectF(0, 10.2f, 400, 50.8f));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 6);
    LaneTrace trace(*image);
    EXPECT_EQ(trace.count(), 0u);
    EXPECT_EQ(trace.values(), nullptr);

    trace.trace(*lane);
    ASSERT_EQ(trace.count(), 40u);
    ASSERT_EQ(trace.rows().size(), 40u);
    for (uint32_t k = 0; k < 40; ++k) {
        EXPECT_EQ(trace.rows()[k], int32_t(11 + k));
        EXPECT_EQ(trace.values()[k], 111 + k);
    }

    // Tracing again replaces the profile instead of adding to it.
    lane->setWidth(2);
    trace.trace(*lane);
    EXPECT_EQ(trace.count(), 40u);
    EXPECT_EQ(trace.rows().size(), 40u);
}

TEST(LaneTraceTest, FollowsASlantedCentreLine)
{
    // Centre x = 100 + 2y; four samples from cx - 2 to cx + 1 on an image of
    // value x average to cx - 0.5, which rounds up to cx.
    auto image = imageOf(400, 101, [](int32_t x, int32_t) { return uint16_t(x); });
    LaneFrame frame(RectF(0, 0, 400, 100));
    Lane* lane = frame.addLane(1, 0.25, 0.75, 4);
    LaneTrace trace(*image);
    trace.trace(*lane);
    ASSERT_EQ(trace.count(), 101u);
    for (uint32_t k = 0; k < trace.count(); k += 10)
        EXPECT_EQ(trace.values()[k], 100 + 2 * k) << "row " << k;

    RawImageConstClaim claim(*image);
    EXPECT_EQ(trace.rowSamples(*lane, 10, claim), (std::vector<uint16_t>{118, 119, 120, 121}));
}

TEST(LaneTraceTest, SamplesAlongTheBandTilt)
{
    // Value 10 y; two bands tilted by atan(0.5) make the angle between them
    // constant, so the samples at cx - 2 .. cx + 1 read rows y - 1 .. y + 0.5.
    auto image = imageOf(400, 100, [](int32_t, int32_t y) { return uint16_t(10 * y); });
    LaneFrame frame(RectF(0, 0, 400, 99));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 4);
    RawImageConstClaim claim(*image);
    LaneTrace trace(*image);

    // Without band angle the samples lie exactly along the row.
    EXPECT_EQ(trace.rowSamples(*lane, 50, claim), (std::vector<uint16_t>{500, 500, 500, 500}));

    for (int id : {1, 2}) {
        Band* b = lane->addBand(Band(id, id == 1 ? 0.2 : 0.6, id == 1 ? 0.3 : 0.7, id == 1 ? 0.4 : 0.8, *lane));
        b->setAngle(std::atan(0.5));
    }
    EXPECT_EQ(trace.rowSamples(*lane, 50, claim), (std::vector<uint16_t>{490, 495, 500, 505}));
    trace.trace(*lane);
    // Mean 500 - 2.5 rounds away from zero.
    EXPECT_EQ(trace.values()[50], 498);
    // At the lane's ends the tilt returns to level.
    EXPECT_EQ(trace.values()[0], 0);
    EXPECT_EQ(trace.values()[99], 990);
}

TEST(LaneTraceTest, OutsideTheImageSamplesAreZero)
{
    // A lane of width 20 centred at x = 5 has its five leftmost samples left of
    // the image; its last rows lie below the image.
    auto image = LumistoTest::filledImage(100, 50, 1000);
    LaneFrame frame(RectF(0, 0, 100, 59));
    Lane* lane = frame.addLane(1, 0.05, 0.05, 20);
    LaneTrace trace(*image);
    RawImageConstClaim claim(*image);
    const std::vector<uint16_t> samples = trace.rowSamples(*lane, 10, claim);
    ASSERT_EQ(samples.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(samples[i], i < 5 ? 0 : 1000) << i;

    trace.trace(*lane);
    ASSERT_EQ(trace.count(), 60u);
    EXPECT_EQ(trace.values()[0], 750);
    EXPECT_EQ(trace.values()[49], 750);
    for (uint32_t k = 50; k < 60; ++k)
        EXPECT_EQ(trace.values()[k], 0);

    // A lane wholly left of the image and one far wider than the image.
    lane->setWidth(1 << 30);
    trace.trace(*lane);
    EXPECT_EQ(trace.values()[0], 0); // 100 x 1000 over 2^30 samples rounds to 0
    LaneFrame offImage(RectF(-500, 0, -100, 49));
    Lane* away = offImage.addLane(1, 0.5, 0.5, 10);
    trace.trace(*away);
    EXPECT_EQ(traced(trace), std::vector<uint16_t>(50, 0));
}

TEST(LaneTraceTest, RightAndBottomEdgesAreInside)
{
    // The last column and row are read, never past them.
    auto image = imageOf(10, 10, [](int32_t x, int32_t y) { return uint16_t(x == 9 || y == 9 ? 900 : 1); });
    LaneFrame frame(RectF(0, 0, 19, 9));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 3); // cx = 9.5: samples at x = 8, 9 and 10
    LaneTrace trace(*image);
    RawImageConstClaim claim(*image);
    EXPECT_EQ(trace.rowSamples(*lane, 9, claim), (std::vector<uint16_t>{900, 900, 0}));
    EXPECT_EQ(trace.rowSamples(*lane, 3, claim), (std::vector<uint16_t>{1, 900, 0}));
    EXPECT_EQ(trace.rowSamples(*lane, 10, claim), (std::vector<uint16_t>{0, 0, 0}));
    lane->setWidth(2); // samples at x = 8.5 and 9.5: the last column stands in for its right neighbour
    EXPECT_EQ(trace.rowSamples(*lane, 3, claim), (std::vector<uint16_t>{451, 900}));
}

TEST(LaneTraceTest, ZeroWidthGivesZeroProfile)
{
    auto image = LumistoTest::filledImage(50, 50, 400);
    LaneFrame frame(RectF(0, 0, 49, 49));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 0);
    LaneTrace trace(*image);
    RawImageConstClaim claim(*image);
    EXPECT_TRUE(trace.rowSamples(*lane, 5, claim).empty());
    trace.trace(*lane);
    EXPECT_EQ(traced(trace), std::vector<uint16_t>(50, 0));
    EXPECT_EQ(trace.straightenedImage(*lane), nullptr);
    lane->setWidth(-3);
    trace.trace(*lane);
    EXPECT_EQ(traced(trace), std::vector<uint16_t>(50, 0));
    EXPECT_EQ(trace.straightenedImage(*lane), nullptr);

    // A lane between rails closer than one row covers no row.
    LaneFrame flat(RectF(0, 10.2f, 49, 10.8f));
    Lane* thin = flat.addLane(1, 0.5, 0.5, 5);
    trace.trace(*thin);
    EXPECT_EQ(trace.count(), 0u);
    EXPECT_EQ(trace.values(), nullptr);
    EXPECT_TRUE(trace.rows().empty());
    EXPECT_EQ(trace.straightenedImage(*thin), nullptr);
}

TEST(LaneTraceTest, StraightenedImageLaysTheLaneOnItsSide)
{
    // Width 15 over 100 rows: 100 columns, 15 rows; column i is row 20 + i,
    // row j is sample j (x = 143 + j).
    auto image = imageOf(301, 130, [](int32_t x, int32_t y) { return uint16_t(x + 300 * y); });
    image->setDataCeiling(60000);
    image->setZeroIsBlack(false);
    LaneFrame frame(RectF(0, 20, 301, 119));
    Lane* lane = frame.addLane(1, 0.5, 0.5, 15);
    LaneTrace trace(*image);
    auto straight = trace.straightenedImage(*lane);
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->width(), 100);
    EXPECT_EQ(straight->height(), 15);
    EXPECT_EQ(straight->maxValue(), image->maxValue());
    EXPECT_EQ(straight->dataCeiling(), 60000);
    EXPECT_FALSE(straight->zeroIsBlack());
    RawImageConstClaim claim(*straight);
    for (int32_t i : {0, 37, 99})
        for (int32_t j : {0, 7, 14})
            EXPECT_EQ(claim.pixel(i, j), 143 + j + 300 * (20 + i)) << i << "," << j;

    // Parts of the lane off the image are 0 in the straightened image too.
    LaneFrame edge(RectF(-20, 120, 20, 139));
    Lane* low = edge.addLane(1, 0.5, 0.5, 4);
    auto partial = trace.straightenedImage(*low);
    ASSERT_NE(partial, nullptr);
    ASSERT_EQ(partial->width(), 20);
    RawImageConstClaim p(*partial);
    EXPECT_EQ(p.pixel(0, 0), 0);            // x = -2
    EXPECT_EQ(p.pixel(0, 2), 300 * 120);    // x = 0
    EXPECT_EQ(p.pixel(9, 3), 1 + 300 * 129); // last row of the image
    EXPECT_EQ(p.pixel(10, 3), 0);           // row 130 is below it
}

TEST(LaneTraceTest, LanesFarBeyondTheImageAreRefused)
{
    // A trace keeps one value per lane row and the straightened image one row
    // per sample across the lane: a lane from a damaged document that reaches
    // far past the image is refused instead of costing gigabytes.
    auto image = LumistoTest::filledImage(40, 30, 500);
    LaneTrace trace(*image);
    struct Case
    {
        RectF frame;
        int32_t width;
        bool traces, straightens;
    };
    const Case cases[] = {
        {RectF(0, -1024, 40, 1053), 40 + 2 * 1024, true, true},
        {RectF(0, -1e9f, 40, 29), 10, false, false},
        {RectF(0, 0, 40, 29), 20000000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.y1 << " width " << c.width);
        LaneFrame frame(c.frame);
        Lane* lane = frame.addLane(1, 0.5, 0.5, c.width);
        EXPECT_EQ(LaneTrace::isTraceable(*lane, *image), c.traces);
        if (c.traces) {
            trace.trace(*lane);
            EXPECT_EQ(trace.count(), static_cast<uint32_t>(c.frame.y2 - c.frame.y1 + 1));
        } else {
            EXPECT_THROW(trace.trace(*lane), Exception);
            EXPECT_EQ(trace.count(), 0u);
        }
        if (c.straightens)
            EXPECT_EQ(trace.straightenedImage(*lane)->height(), c.width);
        else
            EXPECT_THROW(trace.straightenedImage(*lane), Exception);
    }
}
