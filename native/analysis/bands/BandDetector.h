// Automatic band detection in the lanes of a lane frame. A sensitivity
// setting becomes the settings of the profile band finder; each lane's
// intensity trace is run through the finder and every band found becomes a
// Band with top, centre and bottom positions along the lane. Optionally the
// tilt of the bands is measured first: band peaks are found in every pixel
// column across the lane and marked in a flag map, each marked ridge is
// followed sideways and fitted with a straight line, and the tilts then steer
// the trace and are carried over to the detected bands. Standard lanes get a
// variant that keeps a known number of bands and drops the weak ones.
//
// Only the lane's rows inside the image are read: a lane reaching above or
// below the image is detected over the part inside it (its positions still
// count along the whole lane), and a lane without width or without rows
// inside the image ends with no bands. Across the lane, likewise, only the
// samples that can lie inside the image are kept or walked, so the work is
// bounded by the image however wide a lane a document stores. The detector keeps the flag map
// between calls; nothing else persists but its settings.
#pragma once

#include "model/Geometry.h"
#include "profiles/ProfileBandFinder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace OstrelNative {

class Lane;
class LaneFrame;
class PeakMap;
class ProgressIndicator;
class RawImage;

class BandDetector
{
public:
    // Sensitivity modes; any value other than low or high is custom.
    enum ESensitivityMode : int32_t { LowSensitivity = 0, HighSensitivity = 1, CustomSensitivity = 2 };

    // With a frame, the profiles of all its lanes are scaled so that the
    // brightest lane sample of the frame reaches the image's maximum value.
    explicit BandDetector(const RawImage& image, const LaneFrame* frame = nullptr);
    virtual ~BandDetector();
    BandDetector(const BandDetector&) = delete;
    BandDetector& operator=(const BandDetector&) = delete;

    // The detection sensitivity: 25 in low mode, 75 in high mode, else the
    // custom value.
    int32_t sensitivity() const;
    static int32_t lowSensitivity() { return 25; }
    static int32_t highSensitivity() { return 75; }
    // Stores the custom value (the mode stays) and updates the parameters.
    void setSensitivity(int32_t value);
    int32_t sensitivityMode() const { return mSensitivityMode; }
    void setSensitivityMode(int32_t mode) { mSensitivityMode = mode; }
    int32_t customSensitivity() const { return mCustomSensitivity; }

    // Derives the finder's sensitivity and slope window from the detection
    // sensitivity.
    void updateParameters();

    // Replaces the lane's bands by those found on its profile; with the peak
    // map, band tilts are measured first and steer the profile. Unless
    // keepParameters is set the finder's settings are derived again from the
    // sensitivity. Every ridge point followed is appended to ridgePoints when
    // given. True when the finder returned bands.
    bool detectBands(Lane& lane, bool usePeakMap, bool keepParameters = false,
                     std::vector<IntPoint>* ridgePoints = nullptr);

    // Calls detect(detector, k) for k = 0 .. count - 1, the lanes shared
    // among the analysis threads. Each call gets a detector with this one's
    // image, profile scale and settings and a flag map of its own, so detect
    // must change only the k-th lane and that detector; the results are those
    // of calling it on this detector in turn (with one thread or one lane it
    // is). progress, when given, hears (k + 1) / count from the calling
    // thread before lane k, or before the group of lanes that starts at k.
    void detectEach(int32_t count, ProgressIndicator* progress,
                    const std::function<void(BandDetector&, int32_t)>& detect);

    // Detection of a standard lane: a sensitivity chosen by the gel quality q
    // (when useQuality is set), at most expectedCount bands kept, the
    // strongest, then the lane profile is computed on image with the two
    // background settings and bands under 1.5 % of the lane's band volume are
    // dropped; the bands end in position order. Leaves the mode custom.
    bool detectStandardBands(Lane& lane, int32_t expectedCount, double quality, bool useQuality,
                             const RawImage& image, float imageHeightMm, int32_t imageHeightPixels);

    // Tuning and results, for the engineering tools.
    BandFinderParameters& parameters() { return mParameters; }
    const BandFinderParameters& parameters() const { return mParameters; }
    const BandFinderScale& scale() const { return mScale; }
    double profileScale() const { return mProfileScale; }

    // Steps of detectBands. findBandsInPeakMap marks the band peaks of every
    // pixel column across the lane in the flag map; findTiltedBands replaces
    // the lane's bands by one narrow band per marked ridge long enough to
    // measure, tilted as the ridge; findBandsOnProfile replaces them by the
    // bands of the lane's trace, which follows those tilts.
    bool findBandsOnProfile(Lane& lane);
    void findBandsInPeakMap(const Lane& lane);
    void findTiltedBands(Lane& lane, std::vector<IntPoint>* ridgePoints);

private:
    struct CopyTag
    {
    };
    // Settings and scale from another detector, with a flag map of its own.
    BandDetector(const BandDetector& settings, CopyTag);

    const RawImage& mImage;
    std::unique_ptr<PeakMap> mPeakMap; // only its flag map is used
    int32_t mSensitivityMode = LowSensitivity;
    int32_t mCustomSensitivity = 50;
    BandFinderParameters mParameters;
    BandFinderScale mScale;
    double mProfileScale = 1.0;
};

} // namespace OstrelNative
