// The numbers behind every lane-and-band table: lane and band numbering, each
// lane's intensity profile with its rolling-disk background, each band's
// intensity, centroid and shares of its lane, molecular weights read from a
// standard curve fitted for every lane (with the standard bands' positions
// carried across the gel), and quantities read from a curve through the bands
// marked as quantity standards.
//
// The calculator keeps nothing between calls: results are written into the
// frame, its lanes and bands. Curve failures are reported as texts, never by
// exceptions. A band's volume is its intensity times its width in pixels and
// is always computed in 64 bits, so large saturated bands cannot wrap.
#pragma once

#include "model/LaneFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OstrelNative {

class RawImage;

// One band of a frame by its place in the frame's lane list and that lane's
// band list.
struct BandIndex
{
    uint32_t lane = 0;
    uint32_t band = 0;
    bool operator==(const BandIndex& o) const { return lane == o.lane && band == o.band; }
};

// The bands that carry one standard value: the first standard lane's band
// first, then one band of each later standard lane in lane order.
using MatchedRow = std::vector<BandIndex>;

// Intensity times width; 0 for a band without width.
uint64_t bandVolume(const Band& band);

class LaneBandCalculations
{
public:
    LaneBandCalculations() = default;
    virtual ~LaneBandCalculations();

    // The whole calculation after a change of the frame: numbering, profiles,
    // volumes, molecular weights and quantities. `quantityUnit` is carried for
    // the caller only; `texts` receives the four quantity texts. Throws
    // OstrelNative::Exception, before anything changes, when a lane of the
    // frame reaches too far beyond the image to be traced
    // (LaneTrace::isTraceable).
    void calculate(LaneFrame& frame, const RawImage& image, float imageHeightMm, int32_t imageHeightPixels,
                   int32_t quantityMethod, bool throughOrigin, int32_t quantityUnit,
                   std::vector<std::string>& texts, const std::string& units) const;

    // Lanes by top rail position, bands by peak position, numbered from 1.
    void numberBands(LaneFrame& frame) const;

    // Traces the lane and stores its profile and background. The background
    // setting counts quarter millimetres of image height; -1 means none.
    // Throws OstrelNative::Exception, leaving the lane as it was, when the
    // lane reaches too far beyond the image to be traced
    // (LaneTrace::isTraceable): a profile holds one sample for every row the
    // lane covers, and that work stays bounded by the image.
    void computeLaneProfile(Lane& lane, const RawImage& image, float imageHeightMm, int32_t imageHeightPixels) const;

    // Intensities, centroids, peak positions and percentages of the lane's
    // bands from the stored profile and background.
    void computeBandVolumes(Lane& lane) const;

    // Null when either index is at or past the end.
    Band* bandAt(uint32_t laneIndex, uint32_t bandIndex, LaneFrame& frame) const;
    const Band* bandAt(uint32_t laneIndex, uint32_t bandIndex, const LaneFrame& frame) const;

    void computeMolecularWeights(LaneFrame& frame) const;
    std::vector<StandardPoint> matchBands(const LaneFrame& frame) const;
    std::vector<MatchedRow> matchBandRows(const LaneFrame& frame) const;

    // Replaces `texts` by the reference band, the list of quantity standards,
    // the equation or its error, and the fit quality.
    void computeQuantities(LaneFrame& frame, int32_t method, bool throughOrigin, int32_t quantityUnit,
                           std::vector<std::string>& texts, const std::string& units) const;
};

} // namespace OstrelNative
