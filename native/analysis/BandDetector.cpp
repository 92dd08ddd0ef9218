#include "BandDetector.h"

#include "Image/RawImage.h"
#include "Lane.h"
#include "LaneBandCalculations.h"
#include "LaneFrame.h"
#include "LaneTrace.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

// The rows of the lane's centre line that lie inside the image; an empty
// range (last < first) when there are none.
void clippedLaneRows(const Lane& lane, const RawImage& image, int32_t& first, int32_t& last)
{
    laneRowRange(lane, first, last);
    first = std::max(first, 0);
    last = std::min(last, image.height() - 1);
}

// Profile sample times the profile scale, truncated to 16 bits. A scale that
// is not a finite number cannot come from the constructor, but a scaled value
// is never cast unchecked.
uint16_t scaledSample(uint16_t value, double scale)
{
    const double v = std::trunc(static_cast<double>(value) * scale);
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? uint16_t(65535) : static_cast<uint16_t>(v);
}

// The lane's trace over the rows in first..last (already inside the image),
// one value per row: the rounded mean of the samples across the lane, which
// follow the lane's band tilts. Empty for a lane without width.
std::vector<uint16_t> laneProfile(const RawImage& image, const Lane& lane, int32_t first, int32_t last)
{
    std::vector<uint16_t> values;
    const int32_t w = lane.width();
    if (w <= 0 || last < first)
        return values;
    values.resize(static_cast<std::size_t>(static_cast<int64_t>(last) - first + 1));
    const LaneTrace trace(image);
    const RawImageConstClaim claim(image);
    for (int32_t y = first; y <= last; ++y) {
        const std::vector<uint16_t> samples = trace.rowSamples(lane, y, claim);
        int64_t sum = 0;
        for (uint16_t s : samples)
            sum += s;
        const int32_t mean = roundToInt(static_cast<double>(sum) / w);
        values[static_cast<std::size_t>(y - first)] = static_cast<uint16_t>(std::clamp(mean, 0, 65535));
    }
    return values;
}

} // namespace

BandDetector::BandDetector(const RawImage& image, const LaneFrame* frame) : mImage(image)
{
    uint16_t smallest = 0;
    uint16_t largest = 0;
    mImage.minMax(smallest, largest);
    mScale.dataMaximum = static_cast<float>(largest);

    if (!frame)
        return;
    // The brightest sample of any untilted lane of the frame.
    int32_t brightest = -1;
    for (const auto& lane : frame->lanes()) {
        Lane level(*lane);
        level.removeAllBands();
        int32_t first = 0;
        int32_t last = -1;
        clippedLaneRows(level, mImage, first, last);
        for (uint16_t v : laneProfile(mImage, level, first, last))
            brightest = std::max<int32_t>(brightest, v);
    }
    // Lanes that lie wholly on black (or outside the image) have nothing to
    // scale; their profiles stay as they are and hold no bands.
    mProfileScale = brightest > 0 ? static_cast<double>(mImage.maxValue()) / brightest : 1.0;
}

BandDetector::~BandDetector() = default;

int32_t BandDetector::sensitivity() const
{
    switch (mSensitivityMode) {
    case LowSensitivity:
        return lowSensitivity();
    case HighSensitivity:
        return highSensitivity();
    default:
        return mCustomSensitivity;
    }
}

void BandDetector::setSensitivity(int32_t value)
{
    mCustomSensitivity = value;
    updateParameters();
}

void BandDetector::updateParameters()
{
    const double s = sensitivity();
    // Deep images (more than 12 bits) use a linear scale; shallower ones a
    // cubic one that rises steeply towards high sensitivity.
    if (mImage.maxValue() > 4096)
        mParameters.sensitivity = static_cast<float>(0.2 * s);
    else
        mParameters.sensitivity = static_cast<float>(0.002 * (s + 17.0) * (s + 17.0) * (s + 17.0));

    // A shorter slope window resolves the closer, fainter bands that high
    // sensitivity asks for.
    bool narrow = false;
    if (mSensitivityMode == HighSensitivity)
        narrow = true;
    else if (mSensitivityMode != LowSensitivity)
        narrow = mCustomSensitivity > 50;
    mParameters.sizeScale = narrow ? 5 : 7;
}

bool BandDetector::detectBands(Lane& lane, bool usePeakMap, bool keepParameters, std::vector<IntPoint>* ridgePoints)
{
    (void)usePeakMap;
    (void)ridgePoints;
    if (!keepParameters)
        updateParameters();
    return findBandsOnProfile(lane);
}

bool BandDetector::detectStandardBands(Lane& lane, int32_t expectedCount, double quality, bool useQuality,
                                       const RawImage& image, float imageHeightMm, int32_t imageHeightPixels)
{
    // A ladder on a poor gel is looked for more keenly, on a good one less so.
    mSensitivityMode = CustomSensitivity;
    mCustomSensitivity = 35;
    if (useQuality)
        mCustomSensitivity = quality < 0.5 ? 40 : quality < 1.0 ? 35 : 25;
    updateParameters();
    mParameters.bandLimit = true;
    mParameters.bandLimitCount = expectedCount;

    const bool found = findBandsOnProfile(lane);

    const LaneBandCalculations calculations;
    calculations.computeLaneProfile(lane, image, imageHeightMm, imageHeightPixels);
    calculations.computeBandVolumes(lane);
    // Bands of less than 1.5 % of the lane's band volume are noise, not
    // ladder steps. All bands share the lane's width, so the band percentage
    // is the share of volume.
    auto& bands = lane.bands();
    bands.erase(std::remove_if(bands.begin(), bands.end(),
                               [](const std::unique_ptr<Band>& b) { return b->bandPercentage() < 1.5; }),
                bands.end());
    std::stable_sort(bands.begin(), bands.end(), [](const std::unique_ptr<Band>& a, const std::unique_ptr<Band>& b) {
        return a->peakPosition() < b->peakPosition();
    });

    mParameters.bandLimit = false;
    return found;
}

bool BandDetector::findBandsOnProfile(Lane& lane)
{
    // The tilts found so far steer the trace and are handed on to the new
    // bands.
    const Lane tilted(lane);

    int32_t first = 0;
    int32_t last = -1;
    clippedLaneRows(lane, mImage, first, last);
    std::vector<uint16_t> profile = laneProfile(mImage, lane, first, last);
    lane.removeAllBands();
    if (profile.size() < 2)
        return false;

    for (uint16_t& v : profile)
        v = scaledSample(v, mProfileScale);
    const FoundBandListPtr found = find_bands_by_slope(profile.data(), static_cast<int32_t>(profile.size()),
                                                       mParameters, mScale);
    if (!found)
        return false;

    auto positionOfRow = [&lane, first](int32_t sample) {
        return lane.relativePosition(FloatPoint(0.0f, static_cast<float>(first + sample)));
    };
    for (const FoundBand& b : found->bands)
        lane.addBand(Band(-1, positionOfRow(b.start), positionOfRow(b.peak), positionOfRow(b.end), lane));
    LaneBandCalculations().computeBandVolumes(lane);

    for (const auto& band : lane.bands())
        band->setAngle(tilted.bandAngleAt(band->peakPosition()));
    return true;
}

} // namespace OstrelNative
