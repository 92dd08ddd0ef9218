#include "bands/BandDetector.h"

#include "curves/CurveFitting.h"
#include "image/RawImage.h"
#include "model/Lane.h"
#include "profiles/LaneBandCalculations.h"
#include "model/LaneFrame.h"
#include "profiles/LaneTrace.h"
#include "image/PeakMap.h"
#include "system/ParallelRows.h"
#include "system/ProgressIndicator.h"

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
// follow the lane's band tilts. Empty for a lane without width. Only the
// samples inside the image are read, however wide the lane.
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
        const int64_t sum = trace.rowSum(lane, y, claim);
        const int32_t mean = roundToInt(static_cast<double>(sum) / w);
        values[static_cast<std::size_t>(y - first)] = static_cast<uint16_t>(std::clamp(mean, 0, 65535));
    }
    return values;
}

} // namespace

BandDetector::BandDetector(const RawImage& image, const LaneFrame* frame)
    : mImage(image), mPeakMap(std::make_unique<PeakMap>(&image))
{
    uint16_t smallest = 0;
    uint16_t largest = 0;
    mImage.minMax(smallest, largest);
    mScale.dataMaximum = static_cast<float>(largest);

    if (!frame)
        return;
    // The brightest sample of any untilted lane of the frame, each lane's on
    // the analysis threads.
    const auto& lanes = frame->lanes();
    std::vector<int32_t> brightestOfLane(lanes.size(), -1);
    parallelRows(static_cast<int32_t>(lanes.size()), 1, [&](int32_t firstLane, int32_t endLane) {
        for (int32_t i = firstLane; i < endLane; ++i) {
            Lane level(*lanes[static_cast<std::size_t>(i)]);
            level.removeAllBands();
            int32_t first = 0;
            int32_t last = -1;
            clippedLaneRows(level, mImage, first, last);
            for (uint16_t v : laneProfile(mImage, level, first, last))
                brightestOfLane[static_cast<std::size_t>(i)] = std::max<int32_t>(brightestOfLane[static_cast<std::size_t>(i)], v);
        }
    });
    int32_t brightest = -1;
    for (int32_t b : brightestOfLane)
        brightest = std::max(brightest, b);
    // Lanes that lie wholly on black (or outside the image) have nothing to
    // scale; their profiles stay as they are and hold no bands.
    mProfileScale = brightest > 0 ? static_cast<double>(mImage.maxValue()) / brightest : 1.0;
}

BandDetector::BandDetector(const BandDetector& settings, CopyTag)
    : mImage(settings.mImage),
      mPeakMap(std::make_unique<PeakMap>(&settings.mImage)),
      mSensitivityMode(settings.mSensitivityMode),
      mCustomSensitivity(settings.mCustomSensitivity),
      mParameters(settings.mParameters),
      mScale(settings.mScale),
      mProfileScale(settings.mProfileScale)
{
}

BandDetector::~BandDetector() = default;

void BandDetector::detectEach(int32_t count, ProgressIndicator* progress,
                              const std::function<void(BandDetector&, int32_t)>& detect)
{
    const int32_t threads = analysisThreadLimit();
    if (count <= 1 || threads <= 1) {
        // One lane keeps the threads for the columns inside it.
        for (int32_t k = 0; k < count; ++k) {
            if (progress)
                progress->setProgress(static_cast<double>(k + 1) / count);
            detect(*this, k);
        }
        return;
    }
    // Lanes go in groups, one lane per thread, the progress reported from
    // this thread before each group. Each lane gets a detector of its own
    // with this one's settings: lanes share nothing but the image.
    for (int32_t group = 0; group < count; group += threads) {
        if (progress)
            progress->setProgress(static_cast<double>(group + 1) / count);
        const int32_t size = std::min(threads, count - group);
        parallelRows(size, 1, [&](int32_t first, int32_t end) {
            for (int32_t k = group + first; k < group + end; ++k) {
                BandDetector own(*this, CopyTag{});
                detect(own, k);
            }
        });
    }
}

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
    if (!keepParameters)
        updateParameters();
    if (usePeakMap) {
        findBandsInPeakMap(lane);
        findTiltedBands(lane, ridgePoints);
    }
    return findBandsOnProfile(lane);
}

void BandDetector::findBandsInPeakMap(const Lane& lane)
{
    // No flags from an earlier lane; the map is made again below over the
    // part of the image this lane can mark.
    mPeakMap->freeFlagMap();
    Lane level(lane);
    level.removeAllBands();
    int32_t first = 0;
    int32_t last = -1;
    clippedLaneRows(level, mImage, first, last);
    const int32_t w = level.width();
    if (w <= 0 || last < first)
        return;
    const int32_t h = last - first + 1;
    if (h < 2)
        return;

    // Only the lane's pixel columns that can read the image are kept, with
    // one more on each side that the smoothing below reaches: every other
    // column reads 0 on every row and holds no band. So a lane far wider than
    // the image costs no more than the image is wide.
    const LaneTrace trace(mImage);
    int32_t kFirst = w;
    int32_t kLast = -1;
    for (int32_t y = first; y <= last; ++y) {
        int32_t a = 0;
        int32_t b = -1;
        trace.insideSamples(level, y, a, b);
        if (a <= b) {
            kFirst = std::min(kFirst, a);
            kLast = std::max(kLast, b);
        }
    }
    if (kLast < kFirst)
        return;
    kFirst = std::max(kFirst - 1, 0);
    kLast = std::min(kLast + 1, w - 1);
    const int32_t kept = kLast - kFirst + 1;

    // The kept columns, each a profile down the lane's rows, smoothed across
    // the lane by a three-sample mean.
    std::vector<uint16_t> columns(static_cast<std::size_t>(kept) * static_cast<std::size_t>(h));
    {
        const RawImageConstClaim claim(mImage);
        // Each row fills its own sample of every column.
        parallelRows(h, 32, [&](int32_t firstRow, int32_t endRow) {
            for (int32_t y = first + firstRow; y < first + endRow; ++y) {
                const std::vector<uint16_t> samples = trace.rowSamples(level, y, claim, kFirst, kept);
                auto sample = [&samples, kFirst, kept](int32_t k) -> int32_t {
                    return k >= kFirst && k - kFirst < kept ? samples[static_cast<std::size_t>(k - kFirst)] : 0;
                };
                uint16_t* out = columns.data() + (y - first);
                for (int32_t k = kFirst; k <= kLast; ++k, out += h) {
                    int32_t sum = sample(k);
                    int32_t n = 1;
                    if (k > 0) {
                        sum += sample(k - 1);
                        ++n;
                    }
                    if (k + 1 < w) {
                        sum += sample(k + 1);
                        ++n;
                    }
                    *out = scaledSample(static_cast<uint16_t>(sum / n), mProfileScale);
                }
            }
        });
    }

    // The flags go at the columns of the centre line's rows, shifted by k.
    const int32_t imageWidth = mImage.width();
    auto columnOf = [&level, w](int32_t y, int32_t k) {
        return roundToInt(level.centreLine().evaluate(y) - 0.5 * w + k);
    };
    int32_t left = imageWidth;
    int32_t right = -1;
    for (int32_t y = first; y <= last; ++y) {
        left = std::min(left, columnOf(y, kFirst));
        right = std::max(right, columnOf(y, kLast));
    }
    // Without memory for the flags the tilts are simply not measured.
    if (!mPeakMap->allocFlagWindow(left, first, right, last))
        return;

    // Every column's bands are found on their own, on all threads; the flags
    // are then set in column order.
    std::vector<FoundBandListPtr> columnBands(static_cast<std::size_t>(kept));
    parallelRows(kept, 4, [&](int32_t firstColumn, int32_t endColumn) {
        for (int32_t i = firstColumn; i < endColumn; ++i)
            columnBands[static_cast<std::size_t>(i)] = find_bands_by_slope(
                columns.data() + static_cast<std::size_t>(i) * h, h, mParameters, mScale);
    });
    for (int32_t k = kFirst; k <= kLast; ++k) {
        const FoundBandListPtr& found = columnBands[static_cast<std::size_t>(k - kFirst)];
        if (!found)
            continue;
        for (const FoundBand& b : found->bands) {
            const int32_t yp = first + b.peak;
            const int32_t x = columnOf(yp, k);
            if (x >= 0 && x < imageWidth)
                mPeakMap->setFlags(x, yp, PeakMap::ColumnPeak);
        }
    }
}

void BandDetector::findTiltedBands(Lane& lane, std::vector<IntPoint>* ridgePoints)
{
    lane.removeAllBands();
    const int32_t w = lane.width();
    const int32_t half = w / 2;
    int32_t first = 0;
    int32_t last = -1;
    clippedLaneRows(lane, mImage, first, last);
    const int32_t imageWidth = mImage.width();
    auto positionOfRow = [&lane](int32_t y) { return lane.relativePosition(FloatPoint(0.0f, static_cast<float>(y))); };

    std::vector<double> xs;
    std::vector<double> ys;
    for (int32_t y = first; y <= last; ++y) {
        // A ridge is followed from where it crosses the centre line, out to
        // both edges of the lane.
        const int32_t x = roundToInt(lane.centreLine().evaluate(y));
        if (x < 0 || x >= imageWidth || !mPeakMap->hasFlags(x, y, PeakMap::ColumnPeak))
            continue;
        const IntPoint start{x, y};
        std::vector<IntPoint> ridge = mPeakMap->traceRidge(start, x - half, -1, 0, PeakMap::ColumnPeak, 2, 2);
        const std::vector<IntPoint> right = mPeakMap->traceRidge(start, x + half, 1, 0, PeakMap::ColumnPeak, 2, 2);
        // Both traces begin at the start point.
        if (!right.empty())
            ridge.insert(ridge.end(), right.begin() + 1, right.end());

        xs.clear();
        ys.clear();
        for (const IntPoint& p : ridge) {
            mPeakMap->markVisited(p.x, p.y);
            if (ridgePoints)
                ridgePoints->push_back(p);
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        // Only a ridge across most of the lane is a band's edge to measure.
        if (static_cast<double>(ridge.size()) < 0.8 * w)
            continue;
        double intercept = 0.0;
        double slope = 0.0;
        double rSquared = 0.0;
        if (!linearFit(xs.data(), ys.data(), static_cast<int>(xs.size()), intercept, slope, rSquared, false))
            continue;
        Band* band = lane.addBand(Band(-1, positionOfRow(std::max(first, y - 2)), positionOfRow(y),
                                       positionOfRow(std::min(last, y + 2)), lane));
        band->setAngle(std::atan(slope));
    }

    // Neighbouring bands tilt alike; one ridge that strays is evened out by
    // its neighbours.
    auto& bands = lane.bands();
    std::stable_sort(bands.begin(), bands.end(), [](const std::unique_ptr<Band>& a, const std::unique_ptr<Band>& b) {
        return a->peakPosition() < b->peakPosition();
    });
    const std::size_t n = bands.size();
    if (n < 3)
        return;
    std::vector<double> angles(n);
    for (std::size_t i = 0; i < n; ++i)
        angles[i] = bands[i]->angle();
    bands[0]->setAngle((angles[0] + angles[1]) / 2.0);
    bands[n - 1]->setAngle((angles[n - 1] + angles[n - 2]) / 2.0);
    for (std::size_t i = 1; i + 1 < n; ++i)
        bands[i]->setAngle((angles[i - 1] + angles[i] + angles[i + 1]) / 3.0);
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

    findBandsInPeakMap(lane);
    findTiltedBands(lane, nullptr);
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
