// Profile band finder: low-pass, windowed slope, slope state machine and the
// filters that thin out the bands it reports. See ProfileBandFinder.h.
#include "profiles/ProfileBandFinder.h"

#include "profiles/BandGaussianFit.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <new>

namespace OstrelNative {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The negated test also sends a value that is not a number to 0, and the upper limit keeps the
// rounded result within 16 bits.
uint16_t toSample(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 65534.5)
        return 65535;
    return static_cast<uint16_t>(roundToInt(v));
}

// ---------------------------------------------------------------------------
// Low-pass by FFT. The peak map filters every image column with the same
// length, so the complex buffer and the twiddle table are kept per thread and
// rebuilt only when the power-of-two length changes.

struct LowPassCache
{
    // 0 until a table has been built completely; it is the key by which prepareLowPass decides
    // whether the tables can be reused.
    size_t length = 0;
    std::vector<std::complex<double>> buffer;
    std::vector<double> cosTable; // cos(2 pi k / N), k < N / 2
    std::vector<double> sinTable;
};

thread_local LowPassCache tLowPass;

constexpr size_t kKeptLowPassLength = size_t(1) << 16;

// n must be a power of two. When the length is unchanged the buffer still holds the previous
// profile, so the caller has to overwrite all n entries.
bool prepareLowPass(size_t n)
{
    LowPassCache& cache = tLowPass;
    if (cache.length == n)
        return true;
    try {
        cache.buffer.assign(n, std::complex<double>());
        cache.cosTable.resize(n / 2);
        cache.sinTable.resize(n / 2);
    } catch (const std::bad_alloc&) {
        // A partly resized cache must not be matched by a later call, so it goes back to length 0.
        cache = LowPassCache();
        return false;
    }
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
        cache.cosTable[k] = std::cos(angle);
        cache.sinTable[k] = std::sin(angle);
    }
    cache.length = n;
    return true;
}

// Radix-2 in place, unscaled; forward uses exp(-i 2 pi k / N).
void fftInPlace(std::complex<double>* data, size_t n, bool inverse)
{
    // Puts the entries into bit-reversed order, with j counting up from the highest bit down. For
    // n = 8, entry 1 (001) changes places with entry 4 (100); the test i < j makes each swap
    // happen once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // The tables must have been prepared for this same n, as lowPassProfile does just before.
    const double* cosTable = tLowPass.cosTable.data();
    const double* sinTable = tLowPass.sinTable.data();
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        // One table serves all stages: a stage of length len takes every step-th entry. With n = 8
        // and len = 4 these are entries 0 and 2.
        const size_t step = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> w(cosTable[k * step], sign * sinTable[k * step]);
                const std::complex<double> t = w * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Thresholds of the slope scan.

struct Thresholds
{
    float rise = 0.0f;  // T
    float turn = 0.0f;  // T2
    float ratio = 0.0f; // R; 0 = no shoulder splitting
    int64_t minimumHeight = 0;
};

// Rounds to whole sample units. Negative and undefined heights become 0, which lets every band
// pass, and huge ones are capped before the conversion could overflow.
int64_t heightFrom(double h)
{
    if (!(h > 0.0))
        return 0;
    if (h > 1e12)
        return static_cast<int64_t>(1e12);
    return static_cast<int64_t>(std::floor(h + 0.5));
}

// Derives the slope limits in sample units per position. A higher sensitivity lowers T, so gentler
// slopes count as band edges. A false result makes the caller report no bands.
bool slopeThresholds(const uint16_t* profile, int32_t count, const BandFinderParameters& parameters,
                     const BandFinderScale& scale, Thresholds& th)
{
    // A zero, negative or undefined divisor would give a threshold that finds
    // either nothing or everything; such settings find nothing.
    if (!(parameters.sensitivity > 0.0f) || !std::isfinite(parameters.sensitivity))
        return false;
    if (!(scale.unit > 0.0f) || !std::isfinite(scale.unit))
        return false;

    float t = scale.gain * 10.0f / parameters.sensitivity;
    // The relative threshold follows the data range, the other one assumes the full 16 bits. They
    // agree at full range: gain 1 and sensitivity 10 give t = 1, and (65535 + 1) / 256 scales it
    // to 256 just as the fixed factor does.
    if (scale.options & BandFinderRelativeThreshold) {
        const double factor = (static_cast<double>(scale.dataMaximum) / scale.unit + 1.0) / 256.0;
        if (!(std::fabs(factor) <= std::numeric_limits<float>::max()))
            return false;
        t *= static_cast<float>(factor);
    } else {
        t *= 256.0f;
    }

    float t2 = 0.0f;
    float r = 0.0f;
    const float f = parameters.shoulder;
    // A larger shoulder value lowers both R and T2 and so splits overlapping bands more readily: f
    // = 1 gives R = 3 and T2 = T, f = 4 gives R = 1.5 and T2 = T / 2. At 0 or below R stays 0,
    // which switches the splitting off.
    if (f > 0.0f) {
        r = 1.0f + 2.0f / f;
        t2 = t / std::sqrt(f);
    }

    int64_t h = heightFrom(static_cast<double>(parameters.minimumHeight) / scale.unit);

    if (parameters.normalizeSensitivity) {
        uint16_t maximum = 0;
        for (int32_t i = 0; i < count; ++i)
            maximum = std::max(maximum, profile[i]);
        // In this mode the minimum height is a percentage of the profile's own maximum and
        // replaces the value above: a maximum of 20000 and a setting of 5 require 1000.
        h = heightFrom(static_cast<double>(maximum) * parameters.minimumHeight * 0.01);
        const double k = std::floor(static_cast<double>(scale.dataMaximum) / scale.unit + 0.5);
        // Without a data maximum there is nothing to scale against.
        float ratio = k >= 1.0 ? static_cast<float>(maximum / k) : 1.0f;
        // A faint profile lowers the thresholds with its maximum, but not below about a third, so
        // that noise in a nearly empty lane is not taken for bands. The negated test also catches
        // a ratio that is not a number.
        if (!(ratio >= 0.33f))
            ratio = 0.33f;
        t *= ratio;
        t2 *= ratio;
    }
    // T2 is still 0 when no shoulder value is set.
    if (t2 == 0.0f)
        t2 = t;

    // Extreme settings can overflow t to infinity or shrink it to 0; neither can serve as a
    // threshold.
    if (!std::isfinite(t) || !(t > 0.0f) || std::isnan(t2) || std::isnan(r))
        return false;
    th.rise = t;
    th.turn = t2;
    th.ratio = r;
    th.minimumHeight = h;
    return true;
}

// ---------------------------------------------------------------------------
// The slope scan. A state's first step looks at the slope of its own
// position; every later step looks at the slope one sample behind.

struct BandPair
{
    int32_t start;
    int32_t end; // inclusive
};

// Walks the slopes from left to right as a state machine. Each state function starts at mP, scans
// forward, and sets mP before it names the next state; mB, mE and mV carry the band in progress
// from one state to the next. Finished bands are appended to the caller's vector in profile order.
// The value and slope arrays are borrowed and must outlive the scan.
class SlopeScan
{
public:
    SlopeScan(const uint16_t* value, const float* slope, int32_t count, const Thresholds& th,
              std::vector<BandPair>& pairs)
        : mValue(value), mSlope(slope), mCount(count), mT(th.rise), mT2(th.turn), mR(th.ratio),
          mH(th.minimumHeight), mPairs(pairs)
    {
    }

    void run();

private:
    enum State { Search, Rising, PastTop, Falling, Valley, Stop };

    float slopeAt(int32_t i, int32_t entry) const { return i == entry ? mSlope[entry] : mSlope[i - 1]; }
    void see(int32_t i) { mV = std::max<int64_t>(mV, mValue[i]); }
    void acceptBand();

    State search();
    State rising();
    State pastTop();
    State falling();
    State valley();

    const uint16_t* mValue;
    const float* mSlope;
    const int32_t mCount;
    const float mT;
    const float mT2;
    const float mR;
    const int64_t mH;
    std::vector<BandPair>& mPairs;

    // Where the next state takes over.
    int32_t mP = 0;
    // Start of the band in progress, inclusive.
    int32_t mB = 0;
    // End of the band in progress, exclusive; the stored pair holds mE - 1.
    int32_t mE = 0;
    // Highest value seen in the band in progress.
    int64_t mV = 0;
};

// Keeps the band mB .. mE - 1 only if it is at least 4 samples wide, reaches the minimum height,
// and rises far enough above the lower of its two ends for its width. With T = 256 a band 10 wide
// needs a rise of 0.2 * 256 * 10 = 512. The maximum is cleared for a rejected band too, so a
// caller that goes straight on with another band must set mV afterwards.
void SlopeScan::acceptBand()
{
    const int32_t width = mE - mB;
    if (width >= 4 && mB >= 0 && mE <= mCount && mV >= mH) {
        const int64_t low = std::min(mValue[mB], mValue[mE - 1]);
        if (static_cast<double>(mV - low) / width >= 0.2 * mT)
            mPairs.push_back(BandPair{mB, mE - 1});
    }
    mV = 0;
}

void SlopeScan::run()
{
    mP = 0;
    State state = Search;
    // Every state either moves on or hands over to one that does; the cap only
    // guards against a loop that never advances.
    int64_t budget = 8 * static_cast<int64_t>(mCount) + 16;
    while (state != Stop && budget-- > 0) {
        switch (state) {
        case Search: state = search(); break;
        case Rising: state = rising(); break;
        case PastTop: state = pastTop(); break;
        case Falling: state = falling(); break;
        case Valley: state = valley(); break;
        case Stop: break;
        }
    }
}

// Looks for the next rise or fall, starting at mP. The start of the search is kept as a
// provisional band start: a band whose rise was too gentle to notice is recognised by its fall and
// then begins here.
SlopeScan::State SlopeScan::search()
{
    if (mP >= mCount)
        return Stop;
    mB = mP;
    mV = mValue[mP];
    for (int32_t i = mP; i < mCount; ++i) {
        see(i);
        const float d = mSlope[i];
        if (d >= mT) {
            if (i + 2 < mCount) {
                const float s2 = mSlope[i] + mSlope[i + 1];
                const float s3 = s2 + mSlope[i + 2];
                // A single steep slope may be noise, so the sums over two and three positions must
                // hold as well. With T = 100 the slopes 120, 90, 95 pass: 210 >= 200 and 305 >=
                // 300.
                if (s2 >= 2.0f * mT && s3 >= 3.0f * mT) {
                    mP = i;
                    return Rising;
                }
            }
        } else if (d <= -1.5f * mT) {
            // Without a rise before it a fall must be half as steep again as usual to count. The
            // last two positions cannot start anything, since two more slopes are needed to
            // confirm.
            if (i + 2 < mCount) {
                const float s2 = mSlope[i] + mSlope[i + 1];
                const float s3 = s2 + mSlope[i + 2];
                if (s2 <= -3.0f * mT && s3 <= -4.5f * mT) {
                    mP = i;
                    return Falling;
                }
            }
        }
    }
    return Stop;
}

// Starts a fresh band at the entry point and follows it up, with m the steepest slope so far. It
// ends in a clear fall or, with splitting on, where the climb slows markedly.
SlopeScan::State SlopeScan::rising()
{
    const int32_t entry = mP;
    mB = entry;
    mV = mValue[entry];
    float m = -std::numeric_limits<float>::infinity();
    for (int32_t i = entry; i < mCount; ++i) {
        see(i);
        const float d = slopeAt(i, entry);
        m = std::max(m, d);
        if (d <= -mT) {
            mP = i;
            return Falling;
        }
        // The climb has slowed when the slope is more than T2 below the steepest and no more than
        // 1/R of it, and the next slope confirms this. With m = 600, T2 = 100 and R = 3, slopes of
        // 150 and then 180 qualify: 3 * 150 <= 600 and 3 * 330 <= 1200.
        if (mR >= 1.0f && d < m - mT2 && mR * d <= m && i + 1 < mCount) {
            const float s = d + mSlope[i + 1];
            if (s < 2.0f * (m - mT2) && mR * s <= 2.0f * m) {
                mP = i;
                return PastTop;
            }
        }
    }
    return Stop; // still rising at the end: no band
}

// Entered when a climb has slowed, and decides what the slowing meant. If the slope picks up again
// by T above its lowest value, the part so far was a band of its own and a new one starts here; if
// it turns into a fall, the band simply goes on with its old start. If neither happens before the
// profile ends, no band is stored.
SlopeScan::State SlopeScan::pastTop()
{
    const int32_t entry = mP;
    float m = std::numeric_limits<float>::infinity();
    for (int32_t i = entry; i < mCount; ++i) {
        see(i);
        const float d = slopeAt(i, entry);
        m = std::min(m, d);
        // The average with the next slope must also clear the limit, so that one noisy slope does
        // not split a band.
        if (d >= m + mT && i + 1 < mCount && (mSlope[i] + mSlope[i + 1]) / 2.0f >= m + mT) {
            mE = i;
            acceptBand();
            mP = i;
            return Rising;
        }
        if (d <= -mT) {
            mP = i;
            return Falling;
        }
    }
    return Stop;
}

// Follows the band down. It closes once the slope has eased to a quarter of T, but its end is put
// at the last steep position, so the flat tail is left out.
SlopeScan::State SlopeScan::falling()
{
    const int32_t entry = mP;
    int32_t last = entry;
    float m = std::numeric_limits<float>::infinity();
    for (int32_t i = entry; i < mCount; ++i) {
        see(i);
        const float d = slopeAt(i, entry);
        m = std::min(m, d);
        // After the first step d belongs to position i - 1, so with last as the exclusive end the
        // band includes the last position whose slope was steep.
        if (d <= -mT)
            last = i;
        if (d >= -0.25f * mT) {
            mE = last;
            acceptBand();
            mP = i;
            return Search;
        }
        // The mirror image of the test in rising, with negative slopes: for m = -600, T2 = 100 and
        // R = 3 the slope must have eased to -200 or flatter, and the sum with the next one to
        // -400 or flatter.
        if (mR >= 1.0f && d > m + mT2 && mR * d >= m && i + 1 < mCount) {
            const float s = d + mSlope[i + 1];
            if (s > 2.0f * (m + mT2) && mR * s >= 2.0f * m) {
                mE = last;
                mP = i;
                return Valley;
            }
        }
    }
    // Unlike an unfinished rise, a fall cut off by the end of the profile still closes a band.
    mE = last;
    acceptBand();
    return Stop;
}

// The fall has slowed down: look ahead to see whether a second fall follows
// (two overlapping bands) or the profile flattens (one band with a shoulder).
SlopeScan::State SlopeScan::valley()
{
    const int32_t entry = mP;
    // Kept apart from mV and mE, because it is not yet known whether these samples belong to the
    // current band or to a second one.
    int64_t v2 = 0;
    int32_t e2 = mE;
    float m = -std::numeric_limits<float>::infinity();
    for (int32_t i = entry; i < mCount; ++i) {
        v2 = std::max<int64_t>(v2, mValue[i]);
        const float d = slopeAt(i, entry);
        m = std::max(m, d);
        if (d <= -mT)
            e2 = i;
        if (d <= m - mT && i + 1 < mCount && mSlope[i] + mSlope[i + 1] <= 2.0f * (m - mT)) {
            // The first band must be stored before mB and mV are set for the second, since
            // acceptBand reads both and clears mV. The second band begins exactly where the first
            // ended.
            acceptBand();
            mB = mE;
            mV = v2;
            mP = i;
            return Falling;
        }
        if (d >= -0.25f * mT) {
            // No second fall came, so the current band is extended to the last steep position
            // found while looking ahead.
            mE = e2;
            acceptBand();
            mP = i;
            return Search;
        }
    }
    mE = e2;
    acceptBand();
    return Stop;
}

// ---------------------------------------------------------------------------
// Band details.

int32_t bandPeak(const uint16_t* profile, int32_t start, int32_t end)
{
    // A saturated or flat top has several highest samples, and their mean position is the peak: a
    // plateau over 10, 11, 12 gives 11. With equal tops at 4 and 8 the result is 6, which need not
    // be a highest sample itself.
    uint16_t best = profile[start];
    for (int32_t i = start + 1; i <= end; ++i)
        best = std::max(best, profile[i]);
    int64_t sum = 0;
    int64_t n = 0;
    for (int32_t i = start; i <= end; ++i) {
        if (profile[i] == best) {
            sum += i;
            ++n;
        }
    }
    return roundToInt(static_cast<double>(sum) / static_cast<double>(n));
}

// Both ends are inclusive, and of equally steep positions the leftmost is returned.
int32_t steepest(const float* slopes, int32_t start, int32_t end, bool rise)
{
    int32_t at = start;
    for (int32_t i = start + 1; i <= end; ++i) {
        if (rise ? slopes[i] > slopes[at] : slopes[i] < slopes[at])
            at = i;
    }
    return at;
}

// Offset of the band centre within v[0 .. k - 1].
int32_t bandCentre(const uint16_t* v, int32_t k)
{
    uint16_t top = 0;
    int32_t topAt = 0;
    for (int32_t i = 0; i < k; ++i) {
        if (v[i] > top) {
            top = v[i];
            topAt = i;
        }
    }
    // Counts the samples strictly above the threshold and reports the outermost two; samples
    // between those may lie below it.
    const auto above = [&](int32_t threshold, int32_t& first, int32_t& last) {
        int32_t n = 0;
        first = -1;
        last = -1;
        for (int32_t i = 0; i < k; ++i) {
            if (v[i] > threshold) {
                if (first < 0)
                    first = i;
                last = i;
                ++n;
            }
        }
        return n;
    };
    int32_t first = 0;
    int32_t last = 0;
    // A broad top is centred between its outer edges: with a top of 1000 and the samples 4, 5 and
    // 6 above 950 the centre is 5.
    if (above(roundToInt(0.95 * top), first, last) >= 3)
        return roundToInt((first + last) / 2.0);
    // A narrower band uses its highest sample, provided that lies strictly between the edges and
    // not on one of them.
    if (above(roundToInt(0.67 * top), first, last) >= 3 && topAt > first && topAt < last)
        return topAt;
    // What remains is very narrow or lopsided, so the centre becomes the intensity-weighted mean
    // position of the samples above 38 % of the top.
    const int32_t t38 = roundToInt(0.38 * top);
    int64_t weight = 0;
    int64_t moment = 0;
    for (int32_t i = 0; i < k; ++i) {
        if (v[i] > t38) {
            weight += v[i];
            moment += static_cast<int64_t>(i) * v[i];
        }
    }
    // Only a band of nothing but zeros gets here, as 38 % of any other top rounds to less than the
    // top.
    if (weight == 0)
        return 0;
    return static_cast<int32_t>(static_cast<double>(moment) / static_cast<double>(weight) + 0.5);
}

// The centre is found on profile, while its height and the widths are read from work, which
// find_bands_by_slope passes low-passed when a noise filter is set. The centre therefore need not
// be the highest sample of work.
BandShape bandShape(const FoundBand& band, const uint16_t* profile, const uint16_t* work)
{
    BandShape shape;
    const int32_t start = band.start;
    const int32_t end = band.end;
    const int32_t centre = start + bandCentre(profile + start, end - start + 1);
    shape.centre = static_cast<int16_t>(centre);
    shape.leftExtent = static_cast<int16_t>(centre - start);
    shape.rightExtent = static_cast<int16_t>(end - centre);
    shape.centreValue = work[centre];
    const int32_t c = roundToInt(0.6 * work[centre]);
    if (centre > start) {
        // The width is the distance to the first sample below 60 % of the centre value: with 1000
        // at the centre and 900, 700, 500 to its left it is 3. If no sample falls that low, the
        // whole distance to the band's end is used.
        int32_t width = centre - start;
        for (int32_t i = centre - 1; i >= start; --i) {
            if (work[i] < c) {
                width = centre - i;
                break;
            }
        }
        shape.leftWidth = static_cast<int16_t>(width);
    }
    if (centre < end) {
        int32_t width = end - centre;
        for (int32_t i = centre + 1; i <= end; ++i) {
            if (work[i] < c) {
                width = i - centre;
                break;
            }
        }
        shape.rightWidth = static_cast<int16_t>(width);
    }
    return shape;
}

// ---------------------------------------------------------------------------
// Filters. Each one builds the order of the records it keeps; the shape and
// Gaussian records follow their bands.

bool indexInside(int32_t i, int32_t count) { return i >= 0 && i < count; }

// Guards the filters, which index the profile with positions from the list and reorder the three
// record lists together. Shapes and Gaussians must each be missing entirely or match the bands one
// to one.
bool listFits(const FoundBandList& list, const uint16_t* profile, int32_t count)
{
    if (!profile || count < 1)
        return false;
    const size_t n = list.bands.size();
    if ((!list.shapes.empty() && list.shapes.size() != n) || (!list.gaussians.empty() && list.gaussians.size() != n))
        return false;
    for (const FoundBand& b : list.bands) {
        if (!indexInside(b.start, count) || !indexInside(b.end, count) || !indexInside(b.peak, count)
            || !indexInside(b.steepestRise, count) || !indexInside(b.steepestFall, count))
            return false;
    }
    return true;
}

// Builds the new lists completely before swapping them in, so that running out of memory leaves
// the old list whole. Indices missing from order drop their records.
void reorder(FoundBandList& list, const std::vector<size_t>& order)
{
    std::vector<FoundBand> bands;
    std::vector<BandShape> shapes;
    std::vector<BandGaussian> gaussians;
    bands.reserve(order.size());
    for (size_t i : order)
        bands.push_back(list.bands[i]);
    if (!list.shapes.empty()) {
        shapes.reserve(order.size());
        for (size_t i : order)
            shapes.push_back(list.shapes[i]);
    }
    if (!list.gaussians.empty()) {
        gaussians.reserve(order.size());
        for (size_t i : order)
            gaussians.push_back(list.gaussians[i]);
    }
    list.bands.swap(bands);
    list.shapes.swap(shapes);
    list.gaussians.swap(gaussians);
}

std::vector<size_t> identityOrder(size_t n)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    return order;
}

// Leaves the list sorted by falling peak value when it cuts, and in its existing order when it
// does not. Of equally high bands the one listed first is preferred.
void keepStrongestBands(FoundBandList& list, const uint16_t* profile, int32_t limit)
{
    // A negative limit would cut the list to nothing; it is taken as no limit.
    if (limit <= 0 || static_cast<size_t>(limit) >= list.bands.size())
        return;
    std::vector<size_t> order = identityOrder(list.bands.size());
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return profile[list.bands[a].peak] > profile[list.bands[b].peak];
    });
    order.resize(static_cast<size_t>(limit));
    reorder(list, order);
}

struct LineFitStats
{
    double mean = 0.0;
    double deviation = 0.0; // population standard deviation
    double slope = 0.0;     // against positions 0 .. 8
};

// Reads exactly 9 samples from v. The maximum with 0 keeps a tiny negative rounding error on level
// data out of the square root.
LineFitStats lineFitStats(const uint16_t* v)
{
    constexpr int n = 9;
    double sy = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (int i = 0; i < n; ++i) {
        sy += v[i];
        sxy += static_cast<double>(i) * v[i];
        syy += static_cast<double>(v[i]) * v[i];
    }
    LineFitStats s;
    s.mean = sy / n;
    s.deviation = std::sqrt(std::max(0.0, syy / n - s.mean * s.mean));
    const double sx = n * (n - 1) / 2.0;
    const double sxx = (n - 1) * n * (2 * n - 1) / 6.0;
    // Least-squares slope; for the positions 0 .. 8 sx is 36 and sxx is 204, so the divisor is 60.
    s.slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
    return s;
}

// Compares 9 samples on each side of e, e - 11 .. e - 3 and e + 1 .. e + 9, leaving out the
// transition itself. An edge too near either end of the profile to fill both windows does not
// count.
bool isStepEdge(const uint16_t* profile, int32_t count, int32_t e)
{
    if (e < 11 || e + 10 >= count)
        return false;
    const LineFitStats before = lineFitStats(profile + e - 11);
    const LineFitStats after = lineFitStats(profile + e + 1);
    const double a = std::fabs(before.mean - after.mean);
    // The jump must be large in itself and against the tilt and spread of both sides. Means of
    // 1000 and 5000 differ by 4000, so either side may slope by at most 222 per sample and the two
    // deviations may add up to 4000.
    return a >= 2048.0 && a >= 18.0 * std::fabs(before.slope) && a >= 18.0 * std::fabs(after.slope)
        && a >= before.deviation + after.deviation && before.deviation <= 3840.0 && after.deviation <= 3840.0;
}

} // namespace

// ---------------------------------------------------------------------------

FoundBandList* free_found_bands(FoundBandList* list)
{
    delete list;
    return nullptr;
}

// The input is copied into the transform buffer before any output is written, so both may be the
// same array. If the width is not a number or memory runs out, the profile is passed on
// unfiltered.
void lowPassProfile(uint16_t* output, const uint16_t* input, int32_t count, float width)
{
    if (!output || !input || count < 1)
        return;
    const size_t length = static_cast<size_t>(count);
    size_t n = 1;
    while (n < length)
        n <<= 1;
    if (std::isnan(width) || !prepareLowPass(n)) {
        std::memmove(output, input, length * sizeof(uint16_t));
        return;
    }
    std::complex<double>* data = tLowPass.buffer.data();
    for (size_t i = 0; i < length; ++i)
        data[i] = std::complex<double>(input[i], 0.0);
    // Pad with a ramp back towards the first sample, so that the periodic
    // extension the transform assumes has no jump at the end.
    const int64_t last = input[count - 1];
    // Counts the step back to the first sample as well: 5 samples from 100 to 20, padded to 8,
    // give a step of 80 / 4 = 20 and the padding 40, 60, 80.
    const int64_t step = (static_cast<int64_t>(input[0]) - last) / static_cast<int64_t>(n - length + 1);
    for (size_t j = 0; length + j < n; ++j)
        data[length + j] = std::complex<double>(static_cast<double>(last + step * static_cast<int64_t>(j + 1)), 0.0);

    fftInPlace(data, n, false);
    const float wn = width / static_cast<float>(n);
    const float b = wn * wn;
    // Frequency j is scaled by 1 - (width * j / n)^2, and by 0 where that is negative. With n =
    // 1024 and width 4, frequency 128 keeps 0.75 and everything from 256 up is removed. Entry 0 is
    // skipped, which preserves the mean level.
    for (size_t k = 1; k < n; ++k) {
        // Entries k and n - k belong to the same frequency and must get the same factor, or the
        // filtered signal would no longer be real.
        const float j = static_cast<float>(k < n / 2 ? k : n - k);
        float factor = 1.0f - b * j * j;
        if (!(factor > 0.0f))
            factor = 0.0f;
        data[k] *= factor;
    }
    fftInPlace(data, n, true);
    // The transforms are unscaled, so the round trip has multiplied everything by n.
    const double scale = 1.0 / static_cast<double>(n);
    for (size_t i = 0; i < length; ++i)
        output[i] = toSample(data[i].real() * scale);
    // Image columns and lane profiles stay far below this; a thread that once
    // filtered something longer does not keep its buffer.
    if (n > kKeptLowPassLength)
        tLowPass = LowPassCache();
}

// Each slope is that of a least-squares line through n neighbouring values, from i - (n - 1) / 2
// to i + n / 2. Two running sums move with the window, so the cost does not grow with n. Positions
// too close to an end for a full window repeat the nearest computed slope, and a profile shorter
// than the window gets slopes of 0.
void profileSlope(float* slopes, const uint16_t* values, int32_t count, int32_t n)
{
    if (!slopes || !values || count < 1)
        return;
    if (n < 2)
        n = 2;
    if (count < n) {
        std::fill(slopes, slopes + count, 0.0f);
        return;
    }
    // Positions 0 .. n - 1 inside the window: the denominator is fixed.
    const double dn = n;
    const double sx = dn * (dn - 1.0) / 2.0;
    const double denominator = dn * (dn * dn - 1.0) / 12.0;
    double sy = 0.0;
    double sxy = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        sy += values[k];
        sxy += static_cast<double>(k) * values[k];
    }
    const auto slopeOf = [&]() { return static_cast<float>((sxy - sx * sy / dn) / denominator); };

    const int32_t leading = (n - 1) / 2;
    const int32_t trailing = n / 2;
    float slope = slopeOf();
    for (int32_t i = 0; i <= leading; ++i)
        slopes[i] = slope;
    int32_t i = leading + 1;
    for (; i < count - trailing; ++i) {
        const double oldest = values[i - leading - 1];
        const double next = values[i + trailing];
        // Every remaining value moves down one position, which takes their sum off sxy, and the
        // new value enters at position n - 1. For 1, 2, 4 followed by 8, sxy goes from 10 to 10 -
        // 6 + 16 = 20. This needs the old sy, so sy is updated afterwards.
        sxy += -(sy - oldest) + (dn - 1.0) * next;
        sy += next - oldest;
        slope = slopeOf();
        slopes[i] = slope;
    }
    for (; i < count; ++i)
        slopes[i] = slope;
}

// Drops a band when the next one to its right has a higher peak and lies closer than 2.5 times the
// smallest gap between neighbouring peaks. Peaks at 100, 120 and 160 give a gap of 20 and a limit
// of 50. The list is left sorted by peak position even if nothing is dropped.
void remove_shadows(FoundBandList& list, const uint16_t* profile, int32_t count)
{
    if (list.bands.size() < 3 || !listFits(list, profile, count))
        return;
    try {
        std::vector<size_t> order = identityOrder(list.bands.size());
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return list.bands[a].peak < list.bands[b].peak; });
        reorder(list, order);

        const std::vector<FoundBand>& bands = list.bands;
        int32_t gap = std::numeric_limits<int32_t>::max();
        for (size_t i = 1; i < bands.size(); ++i)
            gap = std::min(gap, bands[i].peak - bands[i - 1].peak);
        // Two bands with the same peak position make the gap and the limit 0, and then no band is
        // dropped.
        const int64_t limit = (5 * static_cast<int64_t>(gap)) / 2;
        std::vector<size_t> kept;
        kept.reserve(bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            // Compares with the neighbour in the full list, so a band that is itself dropped still
            // counts against the one before it. The last band has no right neighbour and stays.
            const bool shadow = i + 1 < bands.size() && bands[i + 1].peak - bands[i].peak < limit
                && profile[bands[i + 1].peak] > profile[bands[i].peak];
            if (!shadow)
                kept.push_back(i);
        }
        if (kept.size() != bands.size())
            reorder(list, kept);
    } catch (const std::bad_alloc&) {
    }
}

void flat_filter(FoundBandList& list, const uint16_t* profile, int32_t count)
{
    if (list.bands.empty() || !listFits(list, profile, count))
        return;
    try {
        std::vector<size_t> kept;
        kept.reserve(list.bands.size());
        for (size_t i = 0; i < list.bands.size(); ++i) {
            const FoundBand& b = list.bands[i];
            // A band stays only if both its steepest rise and its steepest fall are jumps between
            // two fairly level stretches.
            if (isStepEdge(profile, count, b.steepestRise) && isStepEdge(profile, count, b.steepestFall))
                kept.push_back(i);
        }
        if (kept.size() != list.bands.size())
            reorder(list, kept);
    } catch (const std::bad_alloc&) {
    }
}

// Slopes are measured on the low-passed profile, while thresholds and peaks come from the
// unfiltered one. The slope scan gives the bands, shape and Gaussian records are added next, and
// the filters run last, so that they can drop those records along with their bands.
FoundBandListPtr find_bands_by_slope(const uint16_t* profile, int32_t count, const BandFinderParameters& parameters,
                                     const BandFinderScale& scale)
{
    if (!profile || count < 1 || count > kMaximumBandProfileLength)
        return nullptr;
    try {
        std::vector<uint16_t> lowPassed;
        const uint16_t* work = profile;
        if (parameters.noiseFilter > 0.0f) {
            lowPassed.resize(static_cast<size_t>(count));
            lowPassProfile(lowPassed.data(), profile, count, parameters.noiseFilter);
            work = lowPassed.data();
        }

        Thresholds thresholds;
        if (!slopeThresholds(profile, count, parameters, scale, thresholds))
            return nullptr;

        std::vector<float> slopes(static_cast<size_t>(count));
        profileSlope(slopes.data(), work, count, parameters.sizeScale);

        std::vector<BandPair> pairs;
        pairs.reserve(static_cast<size_t>(count));
        SlopeScan(work, slopes.data(), count, thresholds, pairs).run();
        if (pairs.empty())
            return nullptr;

        FoundBandListPtr list(new FoundBandList);
        list->capacity = static_cast<int16_t>(pairs.size());
        list->bands.reserve(pairs.size());
        for (const BandPair& pair : pairs) {
            FoundBand band;
            // Positions are stored in 16 bits, so kMaximumBandProfileLength, checked on entry,
            // must not go beyond 32768.
            band.start = static_cast<int16_t>(pair.start);
            band.end = static_cast<int16_t>(pair.end);
            band.peak = static_cast<int16_t>(bandPeak(profile, pair.start, pair.end));
            band.steepestRise = static_cast<int16_t>(steepest(slopes.data(), pair.start, pair.end, true));
            band.steepestFall = static_cast<int16_t>(steepest(slopes.data(), pair.start, pair.end, false));
            list->bands.push_back(band);
        }

        if (scale.options & (BandFinderShapes | BandFinderGaussianFit)) {
            list->shapes.reserve(list->bands.size());
            for (const FoundBand& band : list->bands)
                list->shapes.push_back(bandShape(band, profile, work));
        }
        if (scale.options & BandFinderGaussianFit) {
            // The list gets one Gaussian record per band before the fit is called; if the fit
            // fails, the whole result is given up.
            list->gaussians.resize(list->bands.size());
            if (gaussfit_found_bands(*list, work, count, scale.saturationLevel) != 0)
                return nullptr;
        }
        if (scale.options & BandFinderFlatFilter)
            flat_filter(*list, work, count);
        if (parameters.removeShadow)
            remove_shadows(*list, profile, count);
        // Runs last, so that the limit counts only bands the other filters have left.
        if (parameters.bandLimit)
            keepStrongestBands(*list, profile, parameters.bandLimitCount);

        // Null always means "no bands", also when the filters left none.
        if (list->bands.empty())
            return nullptr;
        return list;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace OstrelNative
