// Lane detection: turns a gel image into a lane frame whose lanes follow the
// lanes of the gel. Method 0 finds the band objects of a working rectangle,
// keeps those of typical width and groups them into lane candidates; the
// common tail completes and resamples the candidates, smooths their positions
// across the gel and builds the frame. The detector keeps nothing between
// calls; a frame without lanes means nothing was found.
#pragma once

#include "model/Geometry.h"
#include "image/RawImage.h"
#include "detection/LaneCandidate.h"
#include "model/LaneFrame.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {

class BandObjectsFinder;

class ProgressIndicator;
struct PeakSearchParameters;

class LaneDetector
{
public:
    enum EMethod { BandObjects = 0, LaneBoundaries = 1 };

    LaneDetector();
    virtual ~LaneDetector();

    // The lanes of the image. useGelArea and wholeImage choose method 0's
    // working rectangle (wholeImage wins); the physical size, the size
    // estimate flag and the peak-search records serve the lane-boundary
    // method, which callers try first, falling back to method 0.
    // More than maxLanes lanes, like no lanes, give the empty frame. Progress
    // is only advanced, never started or finished.
    LaneFrame detectLanes(const RawImage& image, bool useGelArea, bool wholeImage, float widthMm, float heightMm,
                          int32_t maxLanes, int32_t method, bool sizeEstimated, ProgressIndicator* progress,
                          const PeakSearchParameters* objectPeakParameters = nullptr,
                          const PeakSearchParameters* lanePeakParameters = nullptr) const;

    // The peak-map and background settings the band-object search runs with.
    static void applyBandObjectSettings(BandObjectsFinder& finder);

    // The stages, in the order detectLanes runs them.
    // Method 1: the lane boundary finder's candidates, typical lane width and
    // the rows its lanes cover; false when its search fails.
    bool findBoundaryLanes(const RawImage& image, float widthMm, float heightMm, int32_t maxLanes,
                           bool sizeEstimated, ProgressIndicator* progress,
                           const PeakSearchParameters* objectPeakParameters,
                           const PeakSearchParameters* lanePeakParameters, std::vector<LaneCandidate>& candidates,
                           float& expectedWidth, PixelRect& builderRect) const;
    std::vector<PixelRect> findBandObjects(const RawImage& image, const PixelRect& rect) const;
    void filterBandObjects(std::vector<PixelRect>& objects) const;
    std::vector<LaneCandidate> findLanes(const std::vector<PixelRect>& objects, const PixelRect& rect) const;
    void buildLanes(std::vector<LaneCandidate>& candidates, const PixelRect& rect, float expectedWidth) const;
    // Three points per candidate: its first, middle and last rows, with the
    // x positions fitted across the lanes.
    std::vector<LaneCandidate> smoothLanes(const std::vector<LaneCandidate>& candidates) const;
    // The empty frame when no candidate has a width.
    LaneFrame makeLaneFrame(const std::vector<LaneCandidate>& candidates) const;

    // The frame that says "no lanes": all-zero corners, no lanes.
    static LaneFrame emptyFrame();
};

} // namespace OstrelNative
