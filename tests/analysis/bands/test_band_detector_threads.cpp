// Band detection with tilts finds the same bands on one thread and on many.
#include "bands/BandDetector.h"
#include "image/RawImage.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/ParallelRows.h"

#include "ThreadLimitScope.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace OstrelNative;
using LumistoTest::SyntheticGel;
using LumistoTest::SyntheticGelOptions;
using LumistoTest::ThreadLimitScope;
using LumistoTest::makeSyntheticGel;

namespace {

// A frame over the whole image with one lane on each true lane, its ends
// where the lane crosses the top and bottom rows.
LaneFrame truthFrame(const SyntheticGel& gel)
{
    const float w = static_cast<float>(gel.image->width());
    const float bottom = static_cast<float>(gel.image->height() - 1);
    LaneFrame frame(RectF(0.0f, 0.0f, w, bottom));
    for (std::size_t i = 0; i < gel.laneCentres.size(); ++i)
        frame.addLane(static_cast<int32_t>(i), gel.laneCentreAt(i, 0.0f) / w, gel.laneCentreAt(i, bottom) / w,
                      static_cast<int32_t>(gel.laneWidths[i] * 0.6f));
    return frame;
}

using BandList = std::vector<std::tuple<double, double, double, double>>;

std::vector<BandList> detect(const SyntheticGel& gel, int32_t threads, std::size_t& ridgePointCount)
{
    ThreadLimitScope limit(threads);
    LaneFrame frame = truthFrame(gel);
    BandDetector detector(*gel.image, &frame);
    std::vector<BandList> lanes;
    std::vector<IntPoint> ridge;
    for (const auto& lane : frame.lanes()) {
        detector.detectBands(*lane, true, false, &ridge);
        BandList bands;
        for (const auto& b : lane->bands())
            bands.emplace_back(b->topPosition(), b->peakPosition(), b->bottomPosition(), b->angle());
        lanes.push_back(bands);
    }
    ridgePointCount = ridge.size();
    return lanes;
}

} // namespace

TEST(ParallelBandDetection, SameBandsOnOneThreadAndOnMany)
{
    SyntheticGelOptions tilted;
    tilted.smile = 6.0f;
    tilted.rotationDegrees = 1.0f;
    SyntheticGelOptions small = LumistoTest::smallUnevenGelOptions();
    small.bandsPerLane = 3;
    for (const SyntheticGelOptions& options : {tilted, small}) {
        const SyntheticGel gel = makeSyntheticGel(options);
        SCOPED_TRACE(std::to_string(options.width) + " x " + std::to_string(options.height));
        std::size_t singleRidge = 0;
        const std::vector<BandList> single = detect(gel, 1, singleRidge);
        std::size_t bandCount = 0;
        for (const BandList& lane : single)
            bandCount += lane.size();
        EXPECT_GE(bandCount, single.size());
        // The tilts were measured: ridges were followed.
        EXPECT_GT(singleRidge, 0u);
        for (int32_t threads : {3, 8}) {
            std::size_t manyRidge = 0;
            EXPECT_TRUE(detect(gel, threads, manyRidge) == single) << threads << " threads";
            EXPECT_EQ(manyRidge, singleRidge) << threads << " threads";
        }
    }
}
