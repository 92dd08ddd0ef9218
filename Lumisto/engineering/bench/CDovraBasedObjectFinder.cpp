/*
 * Finds high-valued objects in a gel area by looking for bands down each column and then measuring
 * each band's width along the row through its peak. findObjects crops the area, subtracts the
 * background and passes the crop to findInRegion, whose rectangles it moves back into image
 * coordinates. The sensitivity member links the steps: it may be recalculated from the whole image
 * first, and the band search then reads it. Rectangles are not merged, so an object crossed by
 * several columns can be reported several times.
 */
#include "bench/CDovraBasedObjectFinder.h"

#include "background/BkgdSubtract.h"
#include "image/ImageLineProfile.h"
#include "image/ImageTools.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "profiles/ProfileBandFinder.h"

#include <algorithm>
#include <cmath>

namespace {

// One band of a column profile: start, peak and end along the profile.
class CPeak
{
public:
    CPeak(int16_t s, int16_t p, int16_t e)
        : start(s)
        , peak(p)
        , end(e)
    {
    }
    virtual ~CPeak() = default;

    int16_t start;
    int16_t peak;
    int16_t end;
};

} // namespace

CDovraBasedObjectFinder::CDovraBasedObjectFinder() = default;
CDovraBasedObjectFinder::~CDovraBasedObjectFinder() = default;

// Derives the sensitivity from the median pixel by a falling power law, so brighter data gets a
// lower value: a median of 10000 gives about 262. An image without pixels gives 0.
double CDovraBasedObjectFinder::calibrateSensitivity(const OstrelNative::RawImage& image)
{
    std::vector<uint16_t> values;
    {
        // The values are copied because nth_element reorders them; the claim is held only for the
        // copy.
        const OstrelNative::RawImageConstClaim claim(image);
        values.assign(claim.data(), claim.data() + claim.pixelCount());
    }
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // Puts just the median in its place, which is cheaper than a full sort. With an even count it
    // is the upper of the two middle values.
    std::nth_element(values.begin(), middle, values.end());
    return 65542.75 * std::pow(static_cast<double>(*middle), -0.5994);
}

// Appends to objects without clearing it, and the result tells whether the list holds anything,
// earlier entries included. A failed crop returns false and leaves the list as it was.
bool CDovraBasedObjectFinder::findObjects(const OstrelNative::PixelRect& gelRect, const OstrelNative::RawImage& image,
                                          ObjectList& objects)
{
    // Overwrites any sensitivity set by the caller, and uses the image before background
    // subtraction.
    if (calculateSensitivity)
        sensitivity = calibrateSensitivity(image);
    OstrelNative::ImageTools tools(const_cast<OstrelNative::RawImage*>(&image));
    std::unique_ptr<OstrelNative::RawImage> region = tools.crop(gelRect.left, gelRect.bottom, gelRect.right, gelRect.top);
    if (!region)
        return false;
    {
        OstrelNative::BkgdSubtract subtract(region.get(), nullptr);
        subtract.method = OstrelNative::BkgdSubtract::FloatingBall;
        subtract.radius = 33;
        subtract.run();
    }
    ObjectList found;
    findInRegion(*region, found);
    for (OstrelNative::PixelRect& r : found) {
        // The crop counts from its own corner: with a gel left of 40, a found left of 5 becomes
        // 45.
        r.left += gelRect.left;
        r.right += gelRect.left;
        r.top += gelRect.top;
        r.bottom += gelRect.top;
        objects.push_back(r);
    }
    return !objects.empty();
}

void CDovraBasedObjectFinder::findInRegion(const OstrelNative::RawImage& region, ObjectList& objects) const
{
    const int32_t W = region.width();
    const int32_t H = region.height();
    if (W <= 0 || H <= 0)
        return;
    OstrelNative::ImageLineProfile columns(region, 2);
    OstrelNative::ImageLineProfile rows(region, 2);

    OstrelNative::PixelDistribution distribution(&region);
    distribution.setPercentile(0.85);
    distribution.compute();
    const uint16_t level = distribution.statistic(OstrelNative::PixelDistribution::PercentileValue);

    OstrelNative::BandFinderParameters parameters;
    parameters.sensitivity = static_cast<float>(sensitivity);
    parameters.sizeScale = static_cast<uint8_t>(sizeScale & 0xFF);
    parameters.minimumHeight = 0.0f;
    parameters.noiseFilter = static_cast<float>(noiseFilter);
    parameters.shoulder = static_cast<float>(shoulder);
    parameters.normalizeSensitivity = false;
    parameters.bandLimit = false;
    parameters.removeShadow = false;
    parameters.bandLimitCount = 0;
    uint16_t smallest = 0, largest = 0;
    // Read from the region as it is now, after findObjects has subtracted the background, so the
    // maximum fits the profiles being searched.
    region.minMax(smallest, largest);
    OstrelNative::BandFinderScale scale;
    scale.gain = 1.0f;
    scale.unit = 1.0f;
    scale.dataMaximum = static_cast<float>(largest);
    scale.saturationLevel = 0;
    scale.options = OstrelNative::BandFinderShapes;

    const int32_t hc = columns.halfWidth();
    const int32_t hr = rows.halfWidth();
    std::vector<CPeak> peaks;
    // The margins keep the averaged strip inside the region: with a half width of 2 and W of 100,
    // x runs from 2 to 96.
    for (int32_t x = hc; x <= W - hc - 2; ++x) {
        if (!columns.extractColumn(x) || columns.length() != H)
            continue;
        peaks.clear();
        {
            const OstrelNative::FoundBandListPtr bands
                = OstrelNative::find_bands_by_slope(columns.samples(), H, parameters, scale);
            if (bands) {
                // The positions are copied out because the band list is released at the end of
                // this block.
                for (const OstrelNative::FoundBand& band : bands->bands)
                    peaks.emplace_back(band.start, band.peak, band.end);
            }
        }
        for (const CPeak& p : peaks) {
            // Drops bands that touch the first or last row, and peaks too near an edge for the row
            // profile.
            if (!(p.start > 0 && p.end < H - 1 && hr <= p.peak && p.peak < H - hr - 1))
                continue;
            if (!rows.extractRow(p.peak) || rows.length() != W)
                continue;
            const uint16_t* row = rows.samples();
            const uint16_t v = row[x];
            // The peak must exceed the region's 0.85 percentile value, which discards bands found
            // in faint background.
            if (!(v > level))
                continue;
            // Climbs to the right while the row stays at or above v, to find the height the width
            // is measured against. For 1000, 1400, 1200, 900 it stops at 900 with m = 1400, and t
            // becomes 420.
            uint16_t m = v;
            for (int32_t k = x; k < W; ++k) {
                m = std::max(m, row[k]);
                if (row[k] < v)
                    break;
            }
            const double t = 0.3 * m;
            int32_t left = -1, right = -1;
            for (int32_t i = x; i >= 1; --i) {
                if (row[i] <= t) {
                    // Each edge lies one pixel beyond the first value at or below t. Left can
                    // therefore reach 0, and right can reach W, one past the last column.
                    left = i - 1;
                    break;
                }
            }
            for (int32_t k = x; k <= W - 1; ++k) {
                if (row[k] <= t) {
                    right = k + 1;
                    break;
                }
            }
            // A side that never falls to t before the region ends has no measurable edge, so the
            // band is dropped.
            if (left < 0 || right < 0)
                continue;
            OstrelNative::PixelRect r;
            r.left = std::min(left, right);
            r.right = std::max(left, right);
            r.top = std::min<int32_t>(p.start, p.end);
            r.bottom = std::max<int32_t>(p.start, p.end);
            objects.push_back(r);
        }
    }
}
