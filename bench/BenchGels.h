// The two synthetic gels the detection benchmarks measure on: a cooled-camera
// frame of 1392 x 1040 pixels and a 4096 x 4096 scan, and the lane detection
// by band objects that the band benchmarks start from.
#pragma once

#include "detection/LaneDetector.h"
#include "image/RawImage.h"
#include "model/LaneFrame.h"

#include "SyntheticGel.h"

namespace LumistoBench {

// Twelve lanes of eight bands on a camera frame.
inline LumistoTest::SyntheticGelOptions cameraGelOptions()
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 1392;
    o.height = 1040;
    o.gel = OstrelNative::PixelRect{90, 990, 1300, 60};
    o.laneCount = 12;
    o.laneWidth = 60;
    o.laneSpacing = 92;
    o.bandsPerLane = 8;
    o.seed = 1392;
    return o;
}

// Thirty lanes of twelve broad bands on a large scan.
inline LumistoTest::SyntheticGelOptions scanGelOptions()
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 4096;
    o.height = 4096;
    o.gel = OstrelNative::PixelRect{100, 3990, 3990, 120};
    o.laneCount = 30;
    o.laneWidth = 80;
    o.laneSpacing = 125;
    o.bandsPerLane = 12;
    o.bandSigma = 6.0f;
    o.seed = 4096;
    return o;
}

// The lanes the detector finds by band objects over the whole image.
inline OstrelNative::LaneFrame detectLanesByBands(const OstrelNative::RawImage& image)
{
    return OstrelNative::LaneDetector().detectLanes(image, false, false, 150.0f, 110.0f, 60,
                                                    OstrelNative::LaneDetector::BandObjects, false, nullptr);
}

} // namespace LumistoBench
