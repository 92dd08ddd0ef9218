/*
 * Turns a frame of lanes and bands into measured figures, in one chain where each step reads what
 * the step before it stored. Sorting comes first, because later steps take list order as order
 * across and along the gel. Each lane is then traced into a profile with a background, from which
 * its bands get intensities and adjusted peaks. Those peaks feed a standard curve fitted per lane,
 * while intensity times width feeds one quantity curve for the whole frame. The calculator has no
 * state of its own, so calling one step alone works on whatever the frame already holds.
 */
#include "profiles/LaneBandCalculations.h"

#include "image/RawImage.h"
#include "curves/Interpolate.h"
#include "profiles/LaneTrace.h"
#include "profiles/ProfileBackground.h"
#include "curves/QuantityStandardRegression.h"
#include "curves/Regression.h"
#include "model/Standard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace OstrelNative {

namespace {

// Curve texts are written into buffers of this many characters.
constexpr uint16_t kTextBufferSize = 256;

// ceil(v) as a row index, saturated to the 32-bit range; NaN gives 0.
int64_t ceilRow(double v)
{
    // NaN must be caught here: it compares false in both range tests below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    const double c = std::ceil(v);
    if (c >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (c <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The 64-bit result lets callers subtract one saturated row from another without overflow.
    return static_cast<int64_t>(c);
}

// Clamps instead of wrapping: a sum of 4294967296 is stored as 4294967295, where a plain cast
// would give 0.
uint32_t saturatedIntensity(uint64_t sum)
{
    return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(sum);
}

// The rolling-disk radius for a background setting in quarter millimetres.
int32_t backgroundRadius(int32_t setting, float heightMm, int32_t heightPixels)
{
    // Pixels per millimetre times a quarter of the setting. A setting of 10 on 2000 pixels and 100
    // mm gives 10 x 2000 / 100 x 0.25 = 50. The product is formed in double, so it cannot overflow
    // an integer. A height of 0 mm skips the division and falls through to the minimum of 2.
    double r = 0.0;
    if (heightMm != 0.0f)
        r = std::trunc(static_cast<double>(setting) * heightPixels / heightMm * 0.25);
    if (!(r >= 2.0)) // also NaN
        return 2;
    return r >= static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : static_cast<int32_t>(r);
}

std::string numberText(const char* format, double value)
{
    // Room for any double in fixed notation.
    char buffer[400];
    formatCurveText(buffer, sizeof buffer, format, value);
    return buffer;
}

// Both numbers count from 1. computeQuantities passes list index plus 1, which agrees with the
// stored lane and band numbers as long as the lists are still in the order numberBands left them.
std::string bandName(std::size_t laneNumber, std::size_t bandNumber)
{
    return "Lane " + std::to_string(laneNumber) + " Band " + std::to_string(bandNumber);
}

int32_t firstStandardLane(const LaneFrame& frame)
{
    const auto& lanes = frame.lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i]->isStandardLane())
            return static_cast<int32_t>(i);
    return -1;
}

// Walks backwards with an unsigned index: the test reads i before the decrement, so index 0 is
// still visited and an empty list gives -1.
int32_t lastStandardLane(const LaneFrame& frame)
{
    const auto& lanes = frame.lanes();
    for (std::size_t i = lanes.size(); i-- > 0;)
        if (lanes[i]->isStandardLane())
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

// The width is tested before the cast, because a negative one would become a huge unsigned number.
// The factor is the stored 32-bit intensity, so a band whose intensity was saturated gets its
// volume from the saturated figure.
uint64_t bandVolume(const Band& band)
{
    return band.width() > 0 ? static_cast<uint64_t>(band.intensity()) * static_cast<uint64_t>(band.width()) : 0;
}

LaneBandCalculations::~LaneBandCalculations() = default;

void LaneBandCalculations::calculate(LaneFrame& frame, const RawImage& image, float imageHeightMm,
                                     int32_t imageHeightPixels, int32_t quantityMethod, bool throughOrigin,
                                     int32_t quantityUnit, std::vector<std::string>& texts,
                                     const std::string& units) const
{
    // All lanes are checked in a loop of their own. Checked one by one inside the loop below, a
    // bad third lane would throw after the first two had been rewritten.
    for (const auto& lane : frame.lanes())
        LaneTrace::requireTraceable(*lane, image);
    numberBands(frame);
    for (const auto& lane : frame.lanes()) {
        computeLaneProfile(*lane, image, imageHeightMm, imageHeightPixels);
        computeBandVolumes(*lane);
    }
    // Has to follow the volume step, which may move the peak positions that both the standard
    // matching and the curve lookup read.
    computeMolecularWeights(frame);
    computeQuantities(frame, quantityMethod, throughOrigin, quantityUnit, texts, units);
}

void LaneBandCalculations::numberBands(LaneFrame& frame) const
{
    auto& lanes = frame.lanes();
    // The stable sort keeps lanes with equal rail positions in their present order, so repeated
    // calculations do not swap their numbers. The same holds for bands with equal peaks below.
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](const auto& l, const auto& r) { return l->topPosition() < r->topPosition(); });
    int32_t laneNumber = 0;
    for (const auto& lane : lanes) {
        lane->setNumber(++laneNumber);
        auto& bands = lane->bands();
        std::stable_sort(bands.begin(), bands.end(),
                         [](const auto& l, const auto& r) { return l->peakPosition() < r->peakPosition(); });
        int32_t bandNumber = 0;
        for (const auto& band : bands)
            band->setNumber(++bandNumber);
    }
}

void LaneBandCalculations::computeLaneProfile(Lane& lane, const RawImage& image, float imageHeightMm,
                                              int32_t imageHeightPixels) const
{
    LaneTrace trace(image);
    trace.trace(lane);
    const uint32_t n = trace.count();
    // Later code counts samples in int32_t, so a longer trace is treated like an empty one. No
    // background is set on this path; computeBandVolumes returns on the empty profile before it
    // would read one.
    if (n == 0 || n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        lane.setProfile(nullptr, 0);
        return;
    }
    const int32_t count = static_cast<int32_t>(n);
    lane.setProfile(trace.values(), count);

    // Starts as all zeros, so with the setting -1 a zero background is stored and subtracting it
    // changes nothing.
    std::vector<uint16_t> background(n, 0);
    const int32_t setting = lane.backgroundSubtraction();
    if (setting != -1) {
        const int32_t radius = backgroundRadius(setting, imageHeightMm, imageHeightPixels);
        // Nine tenths of the image maximum, truncated: a maximum of 65535 gives 58981.
        const int32_t ceiling = static_cast<int32_t>(std::trunc(0.9 * image.maxValue()));
        // Reads the profile back from the lane, so setProfile must have run before this call.
        if (rollingDiskBaseline(background.data(), lane.profile(), count, ceiling, radius,
                                kRollingDiskProfileOptions) != 0) {
            // Without a background the bands are measured on the raw profile.
            lane.setBackgroundProfile(nullptr, 0);
            return;
        }
    }
    lane.setBackgroundProfile(background.data(), count);
}

// Needs the profile and background of the same trace, since the background is indexed by the
// profile's length. Each band is read twice: once for its sum and extremes, once for a centroid
// taken over its highest samples only. The percentages wait until every band has been summed.
void LaneBandCalculations::computeBandVolumes(Lane& lane) const
{
    const int64_t count = lane.profileLength();
    const uint16_t* profile = lane.profile();
    const uint16_t* background = lane.backgroundProfile();
    const auto& bands = lane.bands();

    if (count <= 0 || !profile) {
        // Nothing was traced: no band has anything to measure.
        for (const auto& band : bands) {
            band->setIntensity(0);
            band->setCentroidPosition(band->peakPosition());
            band->setBandPercentage(0.0);
            band->setLanePercentage(0.0);
        }
        return;
    }

    // Signed 64-bit arithmetic lets a sample below its background come out negative instead of
    // wrapping. The band loops raise such values to 0; the lane total further down adds them as
    // they are.
    auto above = [profile, background](int64_t k) -> int64_t {
        const int64_t v = profile[k];
        return background ? v - background[k] : v;
    };

    // Image row of profile sample 0. With the lane starting at y = 100.2 this is 101, so a band
    // from y = 150.5 to 160.0 covers rows 151 to 160, which are samples 50 to 59, both included.
    const int64_t top = ceilRow(lane.pointAt(0.0, Lane::CentreLine).y);
    // The shares are taken from the full 64-bit sums, also where a band's
    // stored intensity saturates.
    std::vector<uint64_t> intensities(bands.size(), 0);
    uint64_t bandSum = 0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        Band& band = *bands[b];
        // Clamping each end on its own keeps the part of a band that overlaps the profile. A band
        // wholly above ends with last below 0, one wholly below with first past count - 1, and
        // both show up as first > last.
        const int64_t first = std::max<int64_t>(ceilRow(band.topPoint().y) - top, 0);
        const int64_t last = std::min<int64_t>(ceilRow(band.bottomPoint().y) - top, count - 1);
        if (first > last) {
            // The band lies wholly beyond the traced rows: it has no samples
            // and keeps its peak.
            band.setIntensity(0);
            band.setCentroidPosition(band.peakPosition());
            continue;
        }

        uint64_t intensity = 0;
        // Start values outside or at the edge of the 16-bit sample range, so the first sample
        // replaces them or equals them.
        int64_t largest = -1;
        int64_t smallest = 65535;
        for (int64_t k = first; k <= last; ++k) {
            const int64_t v = std::max<int64_t>(above(k), 0);
            intensity += static_cast<uint64_t>(v);
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
        // Only samples in the top quarter of the band's range count towards the centroid, which
        // keeps flanks and tails from pulling it. With largest 100 and smallest 20 the threshold
        // is 100 - 80 / 4 = 80. In a flat band the threshold equals every sample, so all of them
        // count.
        const int64_t threshold = std::max<int64_t>(largest - (largest - smallest) / 4, 0);
        int64_t weight = 0;
        double moment = 0.0;
        for (int64_t k = first; k <= last; ++k) {
            const int64_t v = std::max<int64_t>(above(k), 0);
            if (v >= threshold) {
                weight += v;
                moment += static_cast<double>(k) * static_cast<double>(v);
            }
        }
        // Adding half the weight before truncating rounds to the nearest sample. Values 80, 100
        // and 90 at samples 10 to 12 give weight 270 and moment 2980, and (2980 + 135) / 270 =
        // 11.5 truncates to 11. A band with no signal has weight 0 and falls back to its first
        // sample, which avoids dividing by zero.
        const int64_t centroid = weight <= 0 ? first
                                             : static_cast<int64_t>(std::trunc(
                                                   (moment + static_cast<double>(weight / 2)) / weight));
        // The one-based sample number over the length: sample 11 of 200 gives 12 / 200 = 0.06, and
        // the last sample gives exactly 1.
        const double position = static_cast<double>(centroid + 1) / static_cast<double>(count);

        intensities[b] = intensity;
        bandSum += intensity;
        band.setIntensity(saturatedIntensity(intensity));
        band.setCentroidPosition(position);
        // The centroid is stored as measured, but the peak is held between the band's top and
        // bottom positions, so the three stay in order.
        double peak = position;
        if (position > band.bottomPosition())
            peak = band.bottomPosition();
        else if (position < band.topPosition())
            peak = band.topPosition();
        band.setPosition(Band::PointPeak, peak, lane);
    }

    int64_t laneSum = 0;
    for (int64_t k = 0; k < count; ++k)
        laneSum += above(k);

    // A second loop, because bandSum is complete only now. Band sums of 300 and 100 give 75 and 25
    // percent. Where bands overlap, the shared samples count in each of them and so more than once
    // in bandSum.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double intensity = static_cast<double>(intensities[b]);
        bands[b]->setBandPercentage(bandSum == 0 ? 0.0 : intensity / static_cast<double>(bandSum) * 100.0);
        bands[b]->setLanePercentage(laneSum == 0 ? 0.0 : intensity / static_cast<double>(laneSum) * 100.0);
    }
}

const Band* LaneBandCalculations::bandAt(uint32_t laneIndex, uint32_t bandIndex, const LaneFrame& frame) const
{
    const auto& lanes = frame.lanes();
    if (laneIndex >= lanes.size())
        return nullptr;
    const auto& bands = lanes[laneIndex]->bands();
    if (bandIndex >= bands.size())
        return nullptr;
    return bands[bandIndex].get();
}

// The cast to a const frame selects the other overload; without it this function would call itself
// without end. Removing const from the result is allowed because the caller passed a frame it may
// modify.
Band* LaneBandCalculations::bandAt(uint32_t laneIndex, uint32_t bandIndex, LaneFrame& frame) const
{
    return const_cast<Band*>(bandAt(laneIndex, bandIndex, static_cast<const LaneFrame&>(frame)));
}

// Builds one row per standard band of the first standard lane, in that lane's band order. A row is
// kept only when every later standard lane has a partner, so all rows name the same lanes in the
// same order. matchBands relies on that.
std::vector<MatchedRow> LaneBandCalculations::matchBandRows(const LaneFrame& frame) const
{
    std::vector<MatchedRow> rows;
    const int32_t f = firstStandardLane(frame);
    if (f < 0)
        return rows;
    const auto& lanes = frame.lanes();
    const auto& firstBands = lanes[static_cast<std::size_t>(f)]->bands();
    for (std::size_t b = 0; b < firstBands.size(); ++b) {
        const Band& standardBand = *firstBands[b];
        if (!standardBand.isStandardBand())
            continue;
        MatchedRow row{BandIndex{static_cast<uint32_t>(f), static_cast<uint32_t>(b)}};
        for (std::size_t l = static_cast<std::size_t>(f) + 1; l < lanes.size(); ++l) {
            if (!lanes[l]->isStandardLane())
                continue;
            const auto& bands = lanes[l]->bands();
            std::size_t match = bands.size();
            for (std::size_t k = 0; k < bands.size(); ++k) {
                // Values are compared exactly, so the same standard must carry the identical
                // number in each lane. Where a lane holds a value twice, the first band in its
                // list is taken.
                if (bands[k]->isStandardBand() && bands[k]->mwValue() == standardBand.mwValue()) {
                    match = k;
                    break;
                }
            }
            // A value missing from a later standard lane ends the matching.
            if (match == bands.size())
                return rows;
            row.push_back(BandIndex{static_cast<uint32_t>(l), static_cast<uint32_t>(match)});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives each matched standard value a position in every lane of the frame, standard or not. The
// order of the steps matters: standard lanes must hold their own peaks before the lanes between
// them are interpolated.
std::vector<StandardPoint> LaneBandCalculations::matchBands(const LaneFrame& frame) const
{
    const std::vector<MatchedRow> rows = matchBandRows(frame);
    const auto& lanes = frame.lanes();
    const std::size_t laneCount = lanes.size();
    auto peakOf = [&lanes](const BandIndex& i) { return lanes[i.lane]->bands()[i.band]->peakPosition(); };

    std::vector<StandardPoint> points(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        points[r].value = lanes[rows[r].front().lane]->bands()[rows[r].front().band]->mwValue();
        points[r].positions.assign(laneCount, 0.0);
    }
    // Must return before rows.front() is used below, which is undefined on an empty list.
    if (rows.empty())
        return points;

    // Lanes before the first standard lane take its positions, lanes after
    // the last one take the last one's.
    const int32_t f = firstStandardLane(frame);
    if (f > 0) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int32_t l = 0; l <= f; ++l)
                points[r].positions[static_cast<std::size_t>(l)] = peakOf(rows[r].front());
    }
    // The last entry of each complete row belongs to the last standard lane, so back() supplies
    // the position to carry to the remaining lanes.
    const int32_t g = lastStandardLane(frame);
    if (g >= 0 && static_cast<std::size_t>(g) + 1 < laneCount) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t l = static_cast<std::size_t>(g); l < laneCount; ++l)
                points[r].positions[l] = peakOf(rows[r].back());
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const BandIndex& i : rows[r])
            points[r].positions[i.lane] = peakOf(i);

    // Lanes between two standard lanes lie on the straight line between them,
    // by their place along the top rail.
    const MatchedRow& firstRow = rows.front();
    // The first row can stand for all of them because each row lists the same lanes. With a single
    // standard lane the loop does not run.
    for (std::size_t p = 0; p + 1 < firstRow.size(); ++p) {
        const uint32_t a = firstRow[p].lane;
        const uint32_t b = firstRow[p + 1].lane;
        const double topA = lanes[a]->topPosition();
        const double span = lanes[b]->topPosition() - topA;
        for (uint32_t i = a + 1; i < b; ++i) {
            // Lanes stacked on one rail position share the first lane's positions.
            const double t = span != 0.0 ? (lanes[i]->topPosition() - topA) / span : 0.0;
            for (StandardPoint& point : points)
                point.positions[i] = point.positions[a] + t * (point.positions[b] - point.positions[a]);
        }
    }
    return points;
}

void LaneBandCalculations::computeMolecularWeights(LaneFrame& frame) const
{
    // Clears earlier results first, so a band that gets no value from a curve ends at 0 rather
    // than keeping an old weight. Bands marked as standards keep theirs, since they are the input.
    for (const auto& lane : frame.lanes()) {
        lane->setMwRegressionEquation(std::string());
        lane->setMwRSquaredText(std::string());
        for (const auto& band : lane->bands())
            if (!band->isStandardBand())
                band->setMwValue(0.0);
    }

    const std::vector<StandardPoint> points = matchBands(frame);
    // Stored even when empty, so that the frame does not go on holding points from an earlier
    // match.
    frame.setStandardPoints(points);
    if (points.empty())
        return;

    const int32_t method = frame.regressionMethod();
    const bool semiLog = isSemiLogRegression(method);
    const int curveMethod = mwRegressionInterpolateMethod(method);
    // Points follow the first standard lane's bands, so the range test below takes the first value
    // as the upper limit and the last as the lower one. It depends on standard values falling
    // along the lane.
    const double topValue = points.front().value;
    const double bottomValue = points.back().value;

    std::vector<double> xs(points.size());
    std::vector<double> ys(points.size());
    for (std::size_t p = 0; p < points.size(); ++p)
        ys[p] = points[p].value;

    const auto& lanes = frame.lanes();
    // Each lane gets its own curve: the values in ys are shared, but the positions in xs differ
    // from lane to lane.
    for (std::size_t d = 0; d < lanes.size(); ++d) {
        Lane& lane = *lanes[d];
        for (std::size_t p = 0; p < points.size(); ++p)
            xs[p] = points[p].positions[d];
        const Interpolate curve(xs, ys, curveMethod, 0, semiLog ? 1 : 0, false);

        uint32_t code = 0;
        // The regression object is used only inside the valid branch; otherwise the code set by
        // isValid picks the text.
        if (curve.isValid(&code)) {
            char buffer[kTextBufferSize] = {};
            curve.regression()->equation("x", "y", buffer, kTextBufferSize);
            lane.setMwRegressionEquation(buffer);
            const double r2 = curve.regression()->rSquared();
            if (r2 > 0.0)
                lane.setMwRSquaredText(numberText("%g", r2));
        } else if (code == Regression::ENotMonotonic) {
            lane.setMwRegressionEquation("The data must be monotonic to use the selected regression method");
        } else if (code == Regression::ETooFewPoints) {
            lane.setMwRegressionEquation("Too few data points for selected regression method");
        } else {
            lane.setMwRegressionEquation("Regression failed");
        }

        // A standard lane gets its equation text but no computed weights, so its unmarked bands
        // stay at the 0 set above.
        if (lane.isStandardLane())
            continue;
        for (const auto& band : lane.bands()) {
            double value = 0.0;
            if (curve.evaluate(band->peakPosition(), value)) {
                band->setMwValue(value);
                band->setOutsideRange(value > topValue || value < bottomValue);
            } else {
                band->setOutsideRange(false);
            }
        }
    }
}

// Works in two passes over the frame. The first collects the standards and the reference band and
// resets the other bands; the second can then apply the curve and the reference volume to bands
// that come before them in the list.
void LaneBandCalculations::computeQuantities(LaneFrame& frame, int32_t method, bool throughOrigin,
                                             int32_t /*quantityUnit*/, std::vector<std::string>& texts,
                                             const std::string& units) const
{
    texts.clear();
    std::string referenceText;
    std::string standardsText;
    std::string equationText;
    std::string fitText;
    std::vector<double> volumes;
    std::vector<double> quantities;
    double smallestStandard = std::numeric_limits<double>::infinity();
    double largestStandard = 0.0;
    uint64_t referenceVolume = 0;

    const auto& lanes = frame.lanes();
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        const auto& bands = lanes[l]->bands();
        for (std::size_t b = 0; b < bands.size(); ++b) {
            Band& band = *bands[b];
            const uint64_t volume = bandVolume(band);
            // If several bands are marked as reference, the last one in list order supplies both
            // the volume and the text.
            if (band.isReferenceBand()) {
                referenceVolume = volume;
                referenceText = bandName(l + 1, b + 1);
            } else {
                band.setRelativeQuantity(0.0);
            }
            if (band.isQuantityStandard()) {
                const double q = band.quantity();
                volumes.push_back(static_cast<double>(volume));
                quantities.push_back(q);
                smallestStandard = std::min(smallestStandard, q);
                largestStandard = std::max(largestStandard, q);
                if (!standardsText.empty())
                    standardsText += '\n';
                standardsText += bandName(l + 1, b + 1) + " Quantity " + numberText("%.1f", q) + " " + units;
            } else {
                band.setQuantity(0.0);
                band.setQuantityOutsideRange(false);
            }
        }
    }

    std::unique_ptr<QuantityStandardRegression> curve;
    const std::size_t standards = volumes.size();
    // The minimum is raised to at least 0 before the cast, as a negative one would turn into a
    // huge count. Below the minimum the curve stays null, and the second pass then leaves the
    // quantities at 0.
    if (standards < static_cast<std::size_t>(std::max(quantityRegressionMinimumPoints(method, throughOrigin), 0))) {
        if (standards >= 1)
            equationText = "Too few data points for selected regression method";
    } else {
        curve = std::make_unique<QuantityStandardRegression>(volumes, quantities, method, throughOrigin);
        std::string message;
        if (curve->isValid(message)) {
            char buffer[kTextBufferSize] = {};
            curve->equation("x", "y", buffer, kTextBufferSize);
            equationText = buffer;
            const double r2 = curve->rSquared();
            fitText = r2 > 0.0 ? numberText("%g", r2) : "Not available for this regression method";
        } else {
            equationText = message;
        }
    }

    for (const auto& lane : lanes) {
        for (const auto& band : lane->bands()) {
            const uint64_t volume = bandVolume(*band);
            if (!band->isQuantityStandard() && curve) {
                double q = 0.0;
                // A failed or negative reading is stored as -1, which sets it apart from the 0 of
                // a band for which there was no curve.
                if (!curve->evaluate(static_cast<double>(volume), q) || q < 0.0) {
                    band->setQuantity(-1.0);
                } else {
                    band->setQuantity(q);
                    // The limits themselves count as outside. With standards of 10 and 50, a
                    // reading of 50 is flagged, and so is 10 unless the curve runs through the
                    // origin; in that case small readings such as 5 are accepted too.
                    band->setQuantityOutsideRange(q >= largestStandard || (q <= smallestStandard && !throughOrigin));
                }
            }
            // A reference without volume is skipped to avoid dividing by zero.
            if (referenceVolume > 0)
                band->setRelativeQuantity(static_cast<double>(volume) / static_cast<double>(referenceVolume));
        }
    }

    // All four are added even when empty, so each text keeps its index in the list.
    texts.push_back(referenceText);
    texts.push_back(standardsText);
    texts.push_back(equationText);
    texts.push_back(fitText);
}

} // namespace OstrelNative
