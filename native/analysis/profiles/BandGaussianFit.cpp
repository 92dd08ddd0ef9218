// Gaussian fit of found bands. See BandGaussianFit.h.
#include "profiles/BandGaussianFit.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace OstrelNative {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Finite and small enough to become a float without overflow.
bool fitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// The width must be above zero because curveAt divides by it.
bool usable(const BandGaussian& g)
{
    return finite(g.centre) && finite(g.width) && finite(g.height) && g.width > 0.0f;
}

// The width is the distance at which the curve falls to 1/e of its height, not a standard
// deviation: height 1000 and width 10 give about 368 at 10 samples from the centre.
double curveAt(const BandGaussian& g, double x)
{
    const double z = (x - g.centre) / g.width;
    return g.height * std::exp(-z * z);
}

// Half away from zero, clamped to lo .. hi (the profile plus one sample on
// either side), so that far-away or huge reals never reach an int conversion.
int32_t roundedPosition(double x, int32_t lo, int32_t hi)
{
    // Written as negated comparisons so that a NaN ends here and returns lo.
    if (!(x > lo))
        return lo;
    if (!(x < hi))
        return hi;
    return std::max(lo, std::min(hi, roundToInt(x)));
}

// A non-finite extent counts as 0, so the width decides in the maxima of gaussianFitError.
double extentOr0(float v) { return finite(v) ? static_cast<double>(v) : 0.0; }

// Both ends are inclusive sample indices and enclose the peak sample.
struct Extent
{
    int32_t lo = 0;
    int32_t hi = 0;
    bool saturated = false;
};

// Walks outwards from the peak on each side until the profile drops under the floor or turns up
// again in a valley. If neither happens the extent ends at the window, which is cut at the ends of
// the profile.
Extent peakExtent(int32_t count, const uint16_t* values, int32_t p, uint16_t saturationLevel)
{
    constexpr int32_t half = 81; // sqrt(2.67) x 50
    const int32_t v = values[p];
    const int32_t first = std::max(0, p - half);
    const int32_t last = std::min(count - 1, p + half);
    // About 22 % of the peak value: a peak of 10000 stops at samples below 2231. A Gaussian of
    // this form gets there about 1.22 widths from its centre.
    const int32_t floorValue = static_cast<int32_t>(v / std::exp(1.5));
    // The inner mean must lie strictly between the sample and the outer mean. Samples 120, 110,
    // 100, 110, 120 form a valley; 110, 100, 100, 100, 110 do not, since the inner mean equals the
    // middle. The integer means also ignore dips of a single count.
    const auto isValley = [&](int32_t i, int32_t outer, int32_t inner1, int32_t inner2, int32_t outer2) {
        const int32_t m = (values[inner1] + values[inner2]) / 2;
        return values[outer] >= values[i] && values[outer2] >= values[i]
            && (values[outer] + values[outer2]) / 2 > m && m > values[i];
    };

    Extent extent;
    extent.hi = last;
    bool rightFell = false;
    // Starting two samples out and stopping two short of the window keeps the five samples of the
    // valley test between the peak and the window's end.
    for (int32_t i = p + 2; i <= last - 2; ++i) {
        if (values[i] < floorValue) {
            extent.hi = i;
            rightFell = true;
            break;
        }
        if (isValley(i, i - 2, i - 1, i + 1, i + 2)) {
            extent.hi = i;
            break;
        }
    }
    extent.lo = first;
    bool leftFell = false;
    for (int32_t i = p - 2; i >= first + 2; --i) {
        if (values[i] < floorValue) {
            extent.lo = i;
            leftFell = true;
            break;
        }
        if (isValley(i, i + 2, i + 1, i - 1, i - 2)) {
            extent.lo = i;
            break;
        }
    }
    // A tail much longer on one side belongs to a neighbour: cut it short.
    const int32_t left = p - extent.lo;
    const int32_t right = extent.hi - p;
    // Applies only when both sides fell to the floor, not when a valley or the window ended one.
    // With the peak at 100, lo 90 and hi 130, the difference of 20 exceeds a quarter of 40, so hi
    // becomes 103.
    if (leftFell && rightFell && std::abs(left - right) > 0.25 * (extent.hi - extent.lo)) {
        if (right > left)
            extent.hi = std::min(count - 1, p + 3);
        else
            extent.lo = std::max(0, p - 3);
    }
    int32_t saturated = 0;
    for (int32_t i = extent.lo; i <= extent.hi; ++i) {
        if (values[i] >= saturationLevel)
            ++saturated;
    }
    // Up to three samples at the saturation level still count as an ordinary peak.
    extent.saturated = saturated > 3;
    return extent;
}

// The fallback when no fit succeeds: the peak's own position and value with a fixed width of 10
// samples.
BandGaussian defaultFit(const uint16_t* values, int32_t p)
{
    BandGaussian g;
    g.centre = static_cast<float>(p);
    g.height = values[p];
    g.width = 10.0f;
    return g;
}

// A saturated top says nothing about the height: the width comes from where
// the flanks cross 95 % and 35 % of the top value.
BandGaussian peakWidthAt(const uint16_t* values, int32_t p, int32_t lo, int32_t hi)
{
    BandGaussian result = defaultFit(values, p);
    // Both thresholds are cut to whole counts; a top of 65535 gives 62258 and 22937.
    const int32_t t95 = static_cast<int32_t>(0.95 * values[p]);
    const int32_t t35 = static_cast<int32_t>(0.35 * values[p]);
    // Passes distances from p, so the centre stays at the peak sample. The result changes only
    // when the fit succeeds, which lets the attempts below follow one another.
    const auto tryPoints = [&](int32_t a, int32_t b) {
        BandGaussian g;
        if (!gaussianFrom2Points(std::abs(p - a), std::abs(p - b), values[a], values[b], g))
            return false;
        result.width = g.width;
        result.height = g.height;
        return true;
    };

    int32_t right95 = -1;
    int32_t right35 = -1;
    // The 35 % crossing is looked for only after the sample that gave the 95 % one, so the two
    // points always differ, even on a flank that drops past both levels in one step.
    for (int32_t i = p + 1; i <= hi; ++i) {
        if (right95 < 0) {
            if (values[i] < t95)
                right95 = i;
        } else if (values[i] < t35) {
            right35 = i;
            break;
        }
    }
    if (right95 >= 0 && right35 >= 0 && tryPoints(right95, right35))
        return result;

    // The left flank is used only when the right one gave no fit.
    int32_t left95 = -1;
    int32_t left35 = -1;
    for (int32_t i = p - 1; i >= lo; --i) {
        if (left95 < 0) {
            if (values[i] < t95)
                left95 = i;
        } else if (values[i] < t35) {
            left35 = i;
            break;
        }
    }
    if (left95 >= 0 && left35 >= 0 && tryPoints(left95, left35))
        return result;

    // The last attempt pairs a 95 % crossing with the end of the extent; a missing crossing is
    // replaced by that end. The right side is tried first only if it has more samples beyond its
    // crossing. When both crossings are missing each pair would be one point twice, so the default
    // is used.
    const int32_t a = right95 < 0 ? hi : right95;
    const int32_t a2 = left95 < 0 ? lo : left95;
    if (a != hi || a2 != lo) {
        if (a2 - lo < hi - a && tryPoints(a, hi))
            return result;
        if (tryPoints(a2, lo))
            return result;
    }
    return defaultFit(values, p);
}

// Mean of up to 21 three-point fits around the peak that agree with its
// position and height.
BandGaussian gaussianFromPointTriples(const uint16_t* values, int32_t p, uint16_t saturationLevel, int32_t lo,
                                      int32_t hi)
{
    const double v = values[p];
    // Points towards the longer side of the extent. Middle points are tried at two and one samples
    // that way, then at the peak, then one sample the other way.
    const int32_t d = (p - lo <= hi - p) ? 1 : -1;
    // The spacing of the outer points starts at a quarter of the extent and is halved for each
    // middle point, at least 1: an extent of 40 gives 10, 5, 2, 1.
    int32_t step = std::max(1, static_cast<int32_t>((hi - lo) * 0.25 + 0.5));
    int32_t accepted = 0;
    double sumCentre = 0.0;
    double sumWidth = 0.0;
    double sumHeight = 0.0;
    bool done = false;
    const int32_t offsets[4] = {2 * d, d, 0, -d};
    for (int32_t o : offsets) {
        if (done)
            break;
        const int32_t m = p + o;
        // Samples at the saturation level are left out of the triples because they no longer
        // follow the curve.
        if (m >= lo && m <= hi && values[m] != saturationLevel) {
            bool middleDone = false;
            for (int32_t l = m - 1; l >= lo && !middleDone; l -= step) {
                if (values[l] == saturationLevel)
                    continue;
                for (int32_t r = m + 1; r <= hi; r += step) {
                    if (values[r] == saturationLevel)
                        continue;
                    BandGaussian g;
                    if (!gaussianFrom3Points(l, values[l], m, values[m], r, values[r], g))
                        continue;
                    // For a peak at 100 the fitted centre must lie between 99 and 102 and the
                    // height within 10 % of the peak sample.
                    if (!(std::fabs(g.centre - (p + 0.5)) < 1.5) || !(std::fabs(g.height - v) < 0.1 * v))
                        continue;
                    ++accepted;
                    sumCentre += g.centre;
                    sumWidth += g.width;
                    sumHeight += g.height;
                    // Twenty accepted fits end the current middle point. The next middle point may
                    // then add one more, and that twenty-first ends the whole search.
                    if (accepted >= 21)
                        done = true;
                    if (accepted >= 20) {
                        middleDone = true;
                        break;
                    }
                }
            }
        }
        step = std::max(1, step / 2);
    }
    if (accepted == 0)
        return defaultFit(values, p);
    BandGaussian g;
    g.centre = static_cast<float>(sumCentre / accepted);
    g.width = static_cast<float>(sumWidth / accepted);
    g.height = static_cast<float>(sumHeight / accepted);
    return g;
}

} // namespace

bool gaussianFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3, BandGaussian& fit)
{
    if (!(x1 > 0.0 && y1 > 0.0 && x2 > 0.0 && y2 > 0.0 && x3 > 0.0 && y3 > 0.0))
        return false;
    if (x2 == x1 || x3 == x1 || y2 == y1 || y3 == y1)
        return false;
    const double t = std::log(y2 / y1);
    const double u = std::log(y3 / y1);
    const double q = (x1 - x3) * t - u * (x1 - x2);
    // q approaches 0 when the logarithms lie on a straight line, which has no vertex to serve as
    // centre.
    if (!(std::fabs(q) >= 0.0001))
        return false;
    const double w = (t * (x1 * x1 - x3 * x3) - u * (x1 * x1 - x2 * x2)) * 0.5 / q;
    const double a = (x1 - w) * (x1 - w);
    const double b = a - (x2 - w) * (x2 - w);
    // b compares the squared distances of the first two points from the centre. Near 0 they are
    // equally far away and say nothing about the width.
    if (!(std::fabs(b) >= 0.0001) || !(std::fabs(x1 - w) >= 0.0001))
        return false;
    // Of any two points the one nearer the centre must be strictly higher.
    const double xs[3] = {x1, x2, x3};
    const double ys[3] = {y1, y2, y3};
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            const double di = std::fabs(xs[i] - w);
            const double dj = std::fabs(xs[j] - w);
            if ((di < dj && !(ys[i] > ys[j])) || (dj < di && !(ys[j] > ys[i])))
                return false;
        }
    }
    if (!(b / t > 0.0))
        return false;
    const double height = y1 * std::exp(t * a / b);
    const double width = std::sqrt(b / t);
    if (!fitsFloat(w) || !fitsFloat(height) || !fitsFloat(width))
        return false;
    // Only centre, height and width are written; error and extents are left to the caller.
    fit.centre = static_cast<float>(w);
    fit.height = static_cast<float>(height);
    fit.width = static_cast<float>(width);
    return true;
}

// Takes distances from a known centre, so signs are dropped and the centre in the output is not
// written. The nearer point must be strictly higher.
bool gaussianFrom2Points(double x1, double x2, double y1, double y2, BandGaussian& fit)
{
    x1 = std::fabs(x1);
    x2 = std::fabs(x2);
    y1 = std::fabs(y1);
    y2 = std::fabs(y2);
    if (x1 == x2 || y1 == y2 || y1 == 0.0 || y2 == 0.0 || !(y2 / y1 >= 0.00001))
        return false;
    if ((x1 < x2 && !(y1 > y2)) || (x2 < x1 && !(y2 > y1)))
        return false;
    // s is the squared width. Values 950 at distance 3 and 350 at distance 10 give s of about 91,
    // a width of about 9.5 and a height of about 1049.
    const double s = (x1 * x1 - x2 * x2) / std::log(y2 / y1);
    if (!(s > 0.0))
        return false;
    const double width = std::sqrt(s);
    const double height = x1 == 0.0 ? y1 : y1 * std::exp(x1 * x1 / s);
    if (!fitsFloat(width) || !fitsFloat(height))
        return false;
    fit.width = static_cast<float>(width);
    fit.height = static_cast<float>(height);
    return true;
}

// The error is the summed distance between samples and curve as a percentage of the summed curve:
// 150 against 1000 gives 15. It may exceed 100.
void gaussianFitError(BandGaussian& record, const uint16_t* values, int32_t count)
{
    if (!usable(record) || !values || count < 1) {
        record.error = 100.0f;
        return;
    }
    const double c = record.centre;
    const double width = record.width;
    // The limits -1 and count stand for a centre off the profile. One of the two loops then has no
    // samples and the other starts at the nearest end.
    const int32_t rc = roundedPosition(c, -1, count);
    // Each side reaches at least one width from the centre, even where the recorded extent is
    // shorter.
    const int32_t rightEnd = roundedPosition(c + std::max(width, extentOr0(record.rightExtent)), -1, count - 1);
    const int32_t leftEnd = roundedPosition(c - std::max(extentOr0(record.leftExtent), width), 0, count);
    double differences = 0.0;
    double curve = 0.0;
    for (int32_t j = std::max(rc, 0); j <= rightEnd; ++j) {
        const double y = curveAt(record, j);
        differences += std::fabs(values[j] - y);
        curve += y;
        if (!(y >= 0.5))
            break;
    }
    // Starts one sample left of the centre so that the centre sample is not counted twice.
    for (int32_t j = std::min(rc - 1, count - 1); j >= leftEnd; --j) {
        const double y = curveAt(record, j);
        differences += std::fabs(values[j] - y);
        curve += y;
        if (!(y >= 0.5))
            break;
    }
    // A curve that is nowhere above zero explains none of the samples.
    double error = curve > 0.0 ? 100.0 * differences / curve : (differences > 0.0 ? 100.0 : 0.0);
    // A very small curve sum can push the quotient out of float range.
    if (!fitsFloat(error))
        error = 100.0;
    record.error = static_cast<float>(error);
}

// Unlike the error sum, this ignores the extents and follows the curve until it fades, so that its
// tails are also taken from the neighbours.
void subtractGaussian(const BandGaussian& record, uint16_t* values, int32_t count)
{
    if (!usable(record) || !values || count < 1)
        return;
    const int32_t rc = roundedPosition(record.centre, -1, count);
    const auto takeOff = [&](int32_t j) {
        const double y = curveAt(record, j);
        const double rest = static_cast<double>(values[j]) - std::floor(y + 0.5);
        // Stops at 0 because the samples are unsigned: 500 under a curve of 120.4 leaves 380,
        // under a curve of 700 it leaves 0.
        values[j] = rest > 0.0 ? static_cast<uint16_t>(rest) : 0;
        // Below 0.5 a curve of positive height rounds to 0 and falls further outwards, so the
        // samples beyond need no change.
        return y >= 0.5;
    };
    for (int32_t j = std::max(rc, 0); j < count; ++j) {
        if (!takeOff(j))
            break;
    }
    for (int32_t j = std::min(rc - 1, count - 1); j >= 0; --j) {
        if (!takeOff(j))
            break;
    }
}

// Works on a copy, so the caller's profile keeps its samples. Every refusal returns -1 before the
// list is touched; an empty band list succeeds with no records.
int gaussfit_found_bands(FoundBandList& list, const uint16_t* profile, int32_t count, uint16_t saturationLevel)
{
    const size_t n = list.bands.size();
    if (!profile || count < 1 || list.shapes.size() != n)
        return -1;
    for (const BandShape& shape : list.shapes) {
        if (shape.centre < 0 || shape.centre >= count)
            return -1;
    }
    std::vector<uint16_t> copy;
    std::vector<BandGaussian> records;
    std::vector<size_t> order;
    try {
        copy.assign(profile, profile + count);
        records.resize(n);
        order.resize(n);
    } catch (const std::bad_alloc&) {
        return -1;
    }

    // All peaks are fitted before anything is subtracted, so the fits do not depend on the order
    // of the bands.
    for (size_t i = 0; i < n; ++i) {
        const int32_t p = list.shapes[i].centre;
        const Extent extent = peakExtent(count, copy.data(), p, saturationLevel);
        BandGaussian g;
        if (extent.saturated) {
            g = peakWidthAt(copy.data(), p, extent.lo, extent.hi);
            // The height of a clipped peak is extrapolated from its flanks; it is held to twice
            // the sample at the peak.
            g.height = std::min(g.height, 2.0f * copy[p]);
        } else {
            g = gaussianFromPointTriples(copy.data(), p, saturationLevel, extent.lo, extent.hi);
        }
        g.error = 0.0f;
        // Extents are distances from the fitted centre, not from the peak sample: lo 90, hi 115
        // and centre 100.5 give 10.5 and 14.5.
        g.leftExtent = g.centre - static_cast<float>(extent.lo);
        g.rightExtent = static_cast<float>(extent.hi) - g.centre;
        records[i] = g;
    }

    // Lower bands first, so each error is measured without the tails of the
    // smaller neighbours; every record is taken exactly once.
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // Sorting indices keeps the records in step with the shapes. Heights 900, 300, 600 are visited
    // as 1, 2, 0, and equal heights keep their band order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].height < records[b].height; });
    for (size_t i : order) {
        // The error has to come first: after the subtraction the band's own samples are gone from
        // the copy.
        gaussianFitError(records[i], copy.data(), count);
        subtractGaussian(records[i], copy.data(), count);
    }
    list.gaussians.swap(records);
    return 0;
}

} // namespace OstrelNative
