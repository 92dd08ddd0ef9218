// Band detection with tilts finds the same bands on one thread and on many.
#include "bands/BandDetector.h"
#include "image/RawImage.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/ParallelRows.h"

#include "RecordingProgress.h"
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
    // The last row's index rather than the height, so the lower lane end is sampled on a row the
    // image has.
    const float bottom = static_cast<float>(gel.image->height() - 1);
    LaneFrame frame(RectF(0.0f, 0.0f, w, bottom));
    // Lane ends go in as fractions of the image width, but the lane width stays in pixels and is
    // cut to a whole number: a true width of 61 gives 36.
    for (std::size_t i = 0; i < gel.laneCentres.size(); ++i)
        frame.addLane(static_cast<int32_t>(i), gel.laneCentreAt(i, 0.0f) / w, gel.laneCentreAt(i, bottom) / w,
                      static_cast<int32_t>(gel.laneWidths[i] * 0.6f));
    return frame;
}

using BandList = std::vector<std::tuple<double, double, double, double>>;

// Lanes one after another, or (together) on the analysis threads.
std::vector<BandList> detect(const SyntheticGel& gel, int32_t threads, bool together, std::size_t& ridgePointCount,
                             std::vector<double>* fractions = nullptr)
{
    // Declared first, so it is destroyed last and the limit spans the whole detection.
    ThreadLimitScope limit(threads);
    // Detection leaves its bands in the frame's lanes, so each call builds a new frame and starts
    // without the bands of an earlier run.
    LaneFrame frame = truthFrame(gel);
    BandDetector detector(*gel.image, &frame);
    const std::size_t laneCount = frame.lanes().size();
    // One slot per lane, sized before any work starts. Each callback writes only to slot k, so the
    // vector never reallocates under a pointer in use.
    std::vector<std::vector<IntPoint>> ridges(laneCount);
    if (together) {
        RecordingProgress progress;
        // The callback detects through the detector it is handed, not the outer one. Results are
        // read back from the frame by lane index, so the order in which lanes finish does not
        // show.
        detector.detectEach(static_cast<int32_t>(laneCount), &progress, [&](BandDetector& own, int32_t k) {
            own.detectBands(*frame.lanes()[static_cast<std::size_t>(k)], true, false,
                            &ridges[static_cast<std::size_t>(k)]);
        });
        if (fractions)
            *fractions = progress.fractions;
    } else {
        for (std::size_t k = 0; k < laneCount; ++k)
            detector.detectBands(*frame.lanes()[k], true, false, &ridges[k]);
    }
    std::vector<BandList> lanes;
    ridgePointCount = 0;
    for (std::size_t k = 0; k < laneCount; ++k) {
        BandList bands;
        for (const auto& b : frame.lanes()[k]->bands())
            bands.emplace_back(b->topPosition(), b->peakPosition(), b->bottomPosition(), b->angle());
        lanes.push_back(bands);
        ridgePointCount += ridges[k].size();
    }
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
        const std::vector<BandList> single = detect(gel, 1, false, singleRidge);
        std::size_t bandCount = 0;
        for (const BandList& lane : single)
            bandCount += lane.size();
        // Guards against an empty baseline: if nothing were found, every later comparison would
        // pass by matching empty lists.
        EXPECT_GE(bandCount, single.size());
        // The tilts were measured: ridges were followed.
        EXPECT_GT(singleRidge, 0u);
        for (int32_t threads : {1, 2, 3, 8}) {
            for (bool together : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + (together ? " threads, lanes together" : " threads"));
                std::size_t manyRidge = 0;
                // Positions and angles must match to the last bit, as tuples of doubles compare
                // without tolerance. One thread with lanes together is included, which tests that
                // path apart from any concurrency.
                EXPECT_TRUE(detect(gel, threads, together, manyRidge) == single);
                // Only the total number of ridge points is compared, not where they lie.
                EXPECT_EQ(manyRidge, singleRidge);
            }
        }
    }
}

// Lanes detected together report progress before each group of lanes that
// run at once: lane by lane on one thread, every second lane on two.
TEST(ParallelBandDetection, LanesTogetherReportProgressFromTheCaller)
{
    SyntheticGelOptions options = LumistoTest::smallUnevenGelOptions();
    options.bandsPerLane = 3;
    const SyntheticGel gel = makeSyntheticGel(options);
    const std::size_t laneCount = gel.laneCentres.size();
    // With three lanes the two thread counts give different lists: 1/3, 2/3, 1 on one thread and
    // 1/3, 1 on two.
    ASSERT_GE(laneCount, 3u);
    for (int32_t threads : {1, 2}) {
        std::size_t ridge = 0;
        std::vector<double> fractions;
        detect(gel, threads, true, ridge, &fractions);
        std::vector<double> expected;
        // The fraction counts up to the first lane of the group, so the last report can stay below
        // 1: four lanes on two threads give 0.25 and 0.75.
        for (std::size_t k = 0; k < laneCount; k += static_cast<std::size_t>(threads))
            expected.push_back(static_cast<double>(k + 1) / static_cast<double>(laneCount));
        EXPECT_EQ(fractions, expected) << threads << " threads";
    }
}
