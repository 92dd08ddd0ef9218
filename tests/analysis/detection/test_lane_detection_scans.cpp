// Both lane detection methods on 4096 x 4096 scans of twelve wide lanes, where
// the settings of the band and edge searches, all given in pixels, meet lanes
// about three times wider in pixels than on a camera frame. Each scan is
// large, so each test makes its gel once and runs both methods on it.
#include "detection/LaneDetector.h"
#include "model/LaneFrame.h"

#include "SyntheticGel.h"

#include <gtest/gtest.h>

using namespace OstrelNative;
using LumistoTest::SyntheticGel;

namespace {

LaneFrame detect(const RawImage& image, int32_t method, float mmPerPixel)
{
    return LaneDetector().detectLanes(image, false, false, mmPerPixel * image.width(), mmPerPixel * image.height(),
                                      60, method, false, nullptr);
}

// One lane per true lane, left to right, each centred within tolerance at its
// middle row.
void expectEveryLane(const LaneFrame& frame, const SyntheticGel& gel, float tolerance)
{
    ASSERT_EQ(frame.lanes().size(), gel.laneCentres.size());
    for (std::size_t i = 0; i < frame.lanes().size(); ++i) {
        const FloatPoint middle = frame.lanes()[i]->pointAt(0.5, Lane::CentreLine);
        EXPECT_NEAR(middle.x, gel.laneCentres[i], tolerance) << "lane " << i;
    }
}

} // namespace

TEST(LaneDetectionOnScans, WideLanesWhoseOnlySignalIsTheirBands)
{
    // Lanes 190 pixels wide on a pitch of 315 with soft sides, eight thin
    // bands each, nothing between the bands; an uneven background, shot
    // noise and saturated specks.
    LumistoTest::ScanGelOptions o;
    o.seed = 37;
    const SyntheticGel gel = LumistoTest::makeScanGel(o);

    // Band objects: each band is one object across its lane.
    expectEveryLane(detect(*gel.image, LaneDetector::BandObjects, 0.05f), gel, 4.0f);

    // Lane edges: a lane without a body between its bands has edges only
    // at its bands, a few dozen rows each, so the first raster line pass
    // finds fewer than four lines longer than a tenth of the image height
    // among mostly short scraps and the run gives up there. That is the
    // method's rule for an image without lane edges, and it holds at a
    // camera frame's size as well; the caller then falls back to band
    // objects, as above.
    EXPECT_TRUE(detect(*gel.image, LaneDetector::LaneBoundaries, 0.05f).lanes().empty());
}

TEST(LaneDetectionOnScans, FlatTopLanesOfTheBenchmarkScan)
{
    // The lane benchmark's scan: lanes 184 pixels wide on a pitch of 287
    // whose sides rise within two pixels, with a faint body between bands.
    LumistoTest::SyntheticGelOptions o;
    o.width = 4096;
    o.height = 4096;
    o.laneCount = 12;
    o.laneWidth = 0.045f * o.width;
    o.laneSpacing = 0.07f * o.width;
    o.bandsPerLane = 8;
    o.bandSigma = 0.004f * o.height;
    o.seed = 11;
    const SyntheticGel gel = LumistoTest::makeSyntheticGel(o);

    // Lane edges run the whole height of these lanes.
    expectEveryLane(detect(*gel.image, LaneDetector::LaneBoundaries, 0.1f), gel, 3.0f);

    // Band objects: the gap search rolls a disk of radius 35 pixels under
    // the intensity of every band run and splits the run wherever the two
    // come within 10 grey levels. A run of fewer than 70 columns is no wider
    // than the disk and is never split, but along a band 184 pixels long
    // with a flat top the disk touches the band itself, so most bands fall
    // apart into two or three objects. The lane finder makes a lane of every
    // column of pieces and the lane builder fills in lanes at their pitch:
    // 47 lanes for 12. Radius and level are the method's own, in pixels.
    const LaneFrame split = detect(*gel.image, LaneDetector::BandObjects, 0.1f);
    EXPECT_GE(split.lanes().size(), 3 * gel.laneCentres.size());
}
