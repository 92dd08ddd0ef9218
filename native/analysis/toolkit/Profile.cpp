/*
 * Stores a series of doubles in one heap block and implements its edits, derived profiles and
 * statistics. Cells 0 to mCount - 1 hold the samples and mSpare unused cells follow; index i lives
 * in cell i - mFirst. The value constructors go through initialise, which refuses empty ranges, so
 * the statistics can read cell 0 without a check. In-place methods that replace the block fill a
 * new one first and move it in last, so a throw leaves the old samples standing. Const methods
 * that derive a profile build a new one and write straight into its block.
 */
#include "toolkit/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace OstrelNative {

namespace {

// Counts are kept in int32_t, so sizes are worked out in int64_t and compared with this limit
// before they are narrowed.
constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

const char* const kConstructor = "constructor of CProfile";
const char* const kDwmtmWindow = "DWMTM() in CProfile, mask size should be odd & < profile size";

// A zeroed array of n doubles (n already checked against kMaxCapacity); a
// refused memory request becomes a CError.
std::unique_ptr<double[]> newValues(int64_t n, int32_t code, const char* where)
{
    try {
        return std::unique_ptr<double[]>(new double[static_cast<std::size_t>(n)]());
    } catch (const std::bad_alloc&) {
        throw CError(code, where);
    }
}

// Ascending order that is total even with not-a-number values (they go last),
// so the general-purpose sort never sees an inconsistent comparison.
bool lessTotal(double a, double b)
{
    if (std::isnan(a))
        return false;
    // Here a is a number, so it goes before a not-a-number b. Two not-a-number values count as
    // equal: 3, NaN, 1 sorts to 1, 3, NaN.
    if (std::isnan(b))
        return true;
    return a < b;
}

void sortValues(double* v, int32_t n)
{
    if (n <= 1)
        return;
    if (n <= 9) {
        // Short series: adjacent exchanges until no pair is out of order.
        bool exchanged = true;
        // Each pass carries the largest remaining value to the end: 3, 1, 2 becomes 1, 2, 3 in the
        // first pass, and the second finds nothing to exchange and ends the loop. Equal values are
        // never exchanged, or the loop would not end.
        while (exchanged) {
            exchanged = false;
            for (int32_t i = 0; i + 1 < n; ++i) {
                if (lessTotal(v[i + 1], v[i])) {
                    std::swap(v[i], v[i + 1]);
                    exchanged = true;
                }
            }
        }
        return;
    }
    std::sort(v, v + n, lessTotal);
}

// Median of n values; sorts them in place.
double sortedMedian(double* v, int32_t n)
{
    // The caller must pass at least one value. One or two values need no sorting, since their mean
    // does not depend on order.
    if (n == 1)
        return v[0];
    if (n == 2)
        return (v[0] + v[1]) * 0.5;
    sortValues(v, n);
    // With 5 values the median is v[2]; with 4 it is the mean of v[1] and v[2].
    if (n % 2 == 1)
        return v[(n - 1) / 2];
    return (v[(n - 1) / 2] + v[n / 2]) * 0.5;
}

} // namespace

CError::CError(int32_t errorCode, const char* text) : code(errorCode), where{}
{
    // A null text leaves where as the empty string, since the array starts zeroed. Longer texts
    // are cut to 80 characters.
    if (text) {
        std::strncpy(where, text, sizeof(where) - 1);
        where[sizeof(where) - 1] = '\0';
    }
}

void CProfile::checkName(const char* name, int32_t code, const char* where)
{
    // A null name passes; the callers store it as an empty string.
    if (!name)
        return;
    // Bounded scan: a name that does not end within the limit is too long.
    std::size_t length = 0;
    // The scan reads at most 257 characters. A name of exactly 256 stops at its terminator and
    // passes, while a longer one reaches length 257 and is refused.
    while (length <= kMaxNameLength && name[length] != '\0')
        ++length;
    if (length > kMaxNameLength)
        throw CError(code, where);
}

void CProfile::initialise(int64_t first, int64_t last, const char* name, int32_t margin,
                          const char* nameWhere)
{
    // The 64-bit parameters keep this sum from overflowing: a range over the whole of int32_t has
    // 4294967296 samples and is refused here instead of wrapping to zero.
    if (last < first || margin < 0 || last - first + 1 + margin > kMaxCapacity)
        throw CError(2, kConstructor);
    checkName(name, 3, nameWhere);
    const int64_t count = last - first + 1;
    mValues = newValues(count + margin, 0, kConstructor);
    try {
        mName = name ? name : "";
    } catch (const std::bad_alloc&) {
        throw CError(0, kConstructor);
    }
    // The two start equal but differ in use: mSpare counts down as appends fill the cells, while
    // mMargin stays as the amount to reserve at the next reallocation.
    mSpare = margin;
    mMargin = margin;
    mFirst = static_cast<int32_t>(first);
    mLast = static_cast<int32_t>(last);
    mCount = static_cast<int32_t>(count);
}

CProfile::CProfile(int32_t length, const char* name, int32_t margin)
{
    if (length <= 0)
        throw CError(2, kConstructor);
    initialise(0, static_cast<int64_t>(length) - 1, name, margin, kConstructor);
}

CProfile::CProfile(int32_t first, int32_t last, const char* name, int32_t margin)
{
    initialise(first, last, name, margin, "constructor of Cprofile");
}

CProfile::CProfile(int32_t first, int32_t last, const double* values, const char* name,
                   int32_t margin)
{
    initialise(first, last, name, margin, "constructor of Cprofile");
    // Checked after initialise, so a bad range or name is reported first, even when values is null
    // too.
    if (!values)
        throw CError(0, kConstructor);
    std::copy(values, values + mCount, mValues.get());
}

CProfile::CProfile(int32_t first, int32_t last, const unsigned short* values, const char* name,
                   int32_t margin)
{
    initialise(first, last, name, margin, "constructor of Cprofile");
    if (!values)
        throw CError(0, kConstructor);
    double* out = mValues.get();
    // Every unsigned short converts to double exactly.
    for (int32_t i = 0; i < mCount; ++i)
        out[i] = values[i];
}

// The spare cells are allocated again but not copied, as they hold no samples. mName is left
// empty.
CProfile::CProfile(const CProfile& other)
    : mValues(newValues(static_cast<int64_t>(other.mCount) + other.mSpare, 0, kConstructor)),
      mSpare(other.mSpare), mMargin(other.mMargin), mFirst(other.mFirst), mLast(other.mLast),
      mCount(other.mCount)
{
    std::copy(other.mValues.get(), other.mValues.get() + mCount, mValues.get());
}

CProfile& CProfile::operator=(const CProfile& other)
{
    // Assigning a profile to itself is an error here, not a no-op.
    if (this == &other)
        throw CError(0, "assignment of CProfile");
    // The new block is obtained before a member changes, so a refused request leaves the target
    // whole.
    auto values = newValues(static_cast<int64_t>(other.mCount) + other.mSpare, 0,
                            "assignment of CProfile");
    std::copy(other.mValues.get(), other.mValues.get() + other.mCount, values.get());
    mValues = std::move(values);
    mName.clear();
    mSpare = other.mSpare;
    mMargin = other.mMargin;
    mFirst = other.mFirst;
    mLast = other.mLast;
    mCount = other.mCount;
    return *this;
}

CProfile::~CProfile() = default;

void CProfile::SetName(const char* name)
{
    // Checked before the assignment, so a name that is too long leaves the old one in place.
    checkName(name, 3, "SetName() in CProfile");
    try {
        mName = name ? name : "";
    } catch (const std::bad_alloc&) {
        throw CError(0, "SetName() in CProfile");
    }
}

double& CProfile::operator[](int32_t index)
{
    if (index < mFirst || index > mLast)
        throw CError(2, "[] operator in CProfile");
    // Widened before subtracting, because the distance between two int32_t indices may not fit in
    // int32_t. In a profile over 5..9, index 7 is cell 2.
    return mValues[static_cast<std::size_t>(static_cast<int64_t>(index) - mFirst)];
}

const double& CProfile::operator[](int32_t index) const
{
    if (index < mFirst || index > mLast)
        throw CError(2, "[] operator in CProfile");
    return mValues[static_cast<std::size_t>(static_cast<int64_t>(index) - mFirst)];
}

void CProfile::readFromProfile(double* out) const
{
    // The buffer must have room for mCount values; spare cells are not written to it.
    if (!out)
        throw CError(4, "readFromProfile() in CProfile");
    std::copy(mValues.get(), mValues.get() + mCount, out);
}

void CProfile::AppendInSitu(double value)
{
    // The last index could not be raised past this value, even with a spare cell left.
    if (mLast == std::numeric_limits<int32_t>::max())
        throw CError(0, "AppendInSitu() in CProfile");
    if (mSpare > 0) {
        mValues[static_cast<std::size_t>(mCount)] = value;
        --mSpare;
    } else {
        // With 10 samples, no spare and a margin of 4, the new block has 14 cells: the value goes
        // into cell 10 and 3 spare cells remain. With a margin of 0 each such append copies the
        // whole series. References obtained from operator[] dangle after this branch.
        const int64_t capacity = static_cast<int64_t>(mCount) + (mMargin > 0 ? mMargin : 1);
        if (capacity > kMaxCapacity)
            throw CError(0, "AppendInSitu() in CProfile");
        auto values = newValues(capacity, 0, "AppendInSitu() in CProfile");
        std::copy(mValues.get(), mValues.get() + mCount, values.get());
        values[static_cast<std::size_t>(mCount)] = value;
        mValues = std::move(values);
        mSpare = mMargin > 0 ? mMargin - 1 : 0;
    }
    ++mLast;
    ++mCount;
}

void CProfile::GrowBothEndInSitu(int32_t k)
{
    const char* where = "GrowBothEndInSitu() in CProfile";
    const int64_t count = static_cast<int64_t>(mCount) + 2 * static_cast<int64_t>(k);
    // The range must still fit in int32_t at both ends after growing, so the bounds are tested in
    // 64 bits before memory is requested.
    if (k < 0 || count > kMaxCapacity || static_cast<int64_t>(mFirst) - k < std::numeric_limits<int32_t>::min()
        || static_cast<int64_t>(mLast) + k > std::numeric_limits<int32_t>::max())
        throw CError(2, where);
    auto values = newValues(count, 0, where);
    double* out = values.get();
    // The padding repeats the end samples: 2, 5 over 0..1 grown by 2 becomes 2, 2, 2, 5, 5, 5 over
    // -2..3. Front and Back still read the old block, which is replaced only afterwards.
    std::fill(out, out + k, Front());
    std::copy(mValues.get(), mValues.get() + mCount, out + k);
    std::fill(out + k + mCount, out + count, Back());
    mValues = std::move(values);
    mCount = static_cast<int32_t>(count);
    mFirst -= k;
    mLast += k;
    // The new block has no spare cells; the next append reallocates and reserves mMargin again.
    mSpare = 0;
}

void CProfile::ExtractSubProfileWithIndicesInSitu(int32_t from, int32_t to)
{
    const char* where = "ExtractSubProfileWithIndicesInSitu() in CProfile";
    if (from < mFirst || to > mLast || to < from)
        throw CError(2, where);
    const int64_t count = static_cast<int64_t>(to) - from + 1;
    auto values = newValues(count + mMargin, 0, where);
    // The kept samples retain their indices: cutting 10..20 down to 12..15 starts reading at cell
    // 2, and the profile then runs over 12..15.
    const double* src = mValues.get() + (static_cast<int64_t>(from) - mFirst);
    std::copy(src, src + count, values.get());
    mValues = std::move(values);
    mFirst = from;
    mLast = to;
    mCount = static_cast<int32_t>(count);
    mSpare = mMargin;
}

void CProfile::SymmetrizeInSitu()
{
    // Pairs from both ends get the same mean; the middle sample of an odd
    // count is averaged with itself.
    double* v = mValues.get();
    // For example 1, 2, 6 becomes 3.5, 2, 3.5.
    for (int32_t i = 0, j = mCount - 1; i <= j; ++i, --j) {
        const double mean = (v[i] + v[j]) * 0.5;
        v[i] = mean;
        v[j] = mean;
    }
}

void CProfile::IncrementInSitu()
{
    double* v = mValues.get();
    for (int32_t i = 0; i < mCount; ++i)
        v[i] += 1.0;
}

void CProfile::SortInSitu()
{
    // Only the values move; the index range stays, so the smallest value ends up at index mFirst
    // and not-a-number values at the end.
    sortValues(mValues.get(), mCount);
}

// Each sample is replaced by a mean over the outer window that leaves out outliers. The inner
// window gives a median and the mean absolute deviation from it, and only outer values within
// factor deviations of the median are averaged. With 10, 11, 12, 13, 100, windows 5 and 3 and
// factor 2, the median is 12, the deviation 0.667 and the band 10.667 to 13.333, so 11, 12 and 13
// give 12.
void CProfile::DoubleWindowModifiedTrimMeanInSitu(int32_t outer, int32_t inner, double factor)
{
    // Odd windows have a middle sample to centre on. An outer window no longer than the series
    // ensures at least one full window, which the edge filling below relies on. The negated
    // comparison also refuses a not-a-number factor.
    if (outer < 1 || inner < 1 || outer % 2 == 0 || inner % 2 == 0 || outer > mCount
        || inner > outer || !(factor >= 0.0))
        throw CError(2, kDwmtmWindow);
    const char* where = "DoubleWindowModifiedTrimMeanInSitu()  in CProfile";
    const int32_t bigHalf = (outer - 1) / 2;
    const int32_t smallHalf = (inner - 1) / 2;

    // Results go to a separate block because later windows must still read the unsmoothed values.
    auto result = newValues(static_cast<int64_t>(mCount) + mSpare, 4, where);
    std::vector<double> window;
    try {
        window.resize(static_cast<std::size_t>(inner));
    } catch (const std::bad_alloc&) {
        throw CError(4, where);
    }

    const double* v = mValues.get();
    double* out = result.get();
    for (int32_t i = bigHalf; i < mCount - bigHalf; ++i) {
        const double* innerStart = v + (i - smallHalf);
        // sortedMedian reorders its input, so it gets a copy and the samples keep their places.
        std::copy(innerStart, innerStart + inner, window.begin());
        const double med = sortedMedian(window.data(), inner);
        // A factor of zero makes this a plain median filter over the inner window.
        if (factor == 0.0) {
            out[i] = med;
            continue;
        }
        double deviation = 0.0;
        for (int32_t j = 0; j < inner; ++j)
            deviation += std::fabs(innerStart[j] - med);
        deviation /= inner;

        // The inner size is odd, so the median is itself one of the outer window's samples and
        // lies in the band even when the deviation is 0.
        const double low = med - factor * deviation;
        const double high = med + factor * deviation;
        double sum = 0.0;
        int32_t kept = 0;
        const double* outerStart = v + (i - bigHalf);
        for (int32_t j = 0; j < outer; ++j) {
            const double w = outerStart[j];
            if (w >= low && w <= high) {
                sum += w;
                ++kept;
            }
        }
        // Only a not-a-number median or deviation can leave the band empty.
        out[i] = kept > 0 ? sum / kept : med;
    }
    // Positions without a full outer window take the nearest computed value. With 7 samples and an
    // outer window of 5, cells 2 to 4 are computed, cells 0 and 1 copy cell 2, and cells 5 and 6
    // copy cell 4.
    for (int32_t i = 0; i < bigHalf; ++i) {
        out[i] = out[bigHalf];
        out[mCount - 1 - i] = out[mCount - 1 - bigHalf];
    }
    mValues = std::move(result);
}

std::unique_ptr<CProfile> CProfile::AdjacentDifference() const
{
    if (mCount < 2)
        throw CError(2, "AdjacentDifference() in CProfile");
    // The result is indexed from 0 whatever mFirst is: 3, 5, 4 over 10..12 gives 2, -1 over 0..1.
    auto result = std::make_unique<CProfile>(0, mCount - 2, "", 0);
    const double* v = mValues.get();
    double* out = result->mValues.get();
    for (int32_t i = 0; i + 1 < mCount; ++i)
        out[i] = v[i + 1] - v[i];
    return result;
}

std::unique_ptr<CProfile> CProfile::ExtractSubProfileWithIndices(int32_t from, int32_t to) const
{
    if (from < mFirst || to > mLast || to < from)
        throw CError(2, "ExtractSubProfileWithIndices() in CProfile");
    // A failure while building the copy is reported with code 0, whichever code the constructor
    // threw; the bad range above keeps code 2.
    try {
        return std::make_unique<CProfile>(from, to,
                                          mValues.get() + (static_cast<int64_t>(from) - mFirst), "", 0);
    } catch (const CError&) {
        throw CError(0, "ExtractSubProfile() in CProfile");
    } catch (const std::bad_alloc&) {
        throw CError(0, "ExtractSubProfile() in CProfile");
    }
}

std::unique_ptr<CProfile> CProfile::SubtractConstant(double c) const
{
    // Keeps the index range and reserves a full margin of spare cells, even when this profile has
    // used up some of its own.
    auto result = std::make_unique<CProfile>(mFirst, mLast, "0/", mMargin);
    const double* v = mValues.get();
    double* out = result->mValues.get();
    for (int32_t i = 0; i < mCount; ++i)
        out[i] = v[i] - c;
    return result;
}

std::unique_ptr<CProfile> CProfile::Abs() const
{
    std::unique_ptr<CProfile> result;
    try {
        // The copy constructor brings range, spare and margin along but leaves the name empty.
        result = std::make_unique<CProfile>(*this);
    } catch (...) {
        throw CError(1, "ATan() in CProfile");
    }
    double* out = result->mValues.get();
    for (int32_t i = 0; i < mCount; ++i)
        out[i] = std::fabs(out[i]);
    return result;
}

std::unique_ptr<CProfile> CProfile::Floor() const
{
    std::unique_ptr<CProfile> result;
    try {
        result = std::make_unique<CProfile>(*this);
    } catch (...) {
        throw CError(1, "Floor() in CProfile");
    }
    double* out = result->mValues.get();
    // Adding 0.5 before the floor rounds to the nearest whole number, halves upwards: 2.5 gives 3
    // and -2.5 gives -2.
    for (int32_t i = 0; i < mCount; ++i)
        out[i] = std::floor(out[i] + 0.5);
    return result;
}

std::unique_ptr<CProfile> CProfile::DefiniteIntegral() const
{
    auto result = std::make_unique<CProfile>(mFirst, mLast, "Definite Integral", 0);
    const double* v = mValues.get();
    double* out = result->mValues.get();
    double sum = 0.0;
    for (int32_t i = 0; i < mCount; ++i) {
        // A running total in which each cell includes its own sample: 1, 2, 3 gives 1, 3, 6.
        sum += v[i];
        out[i] = sum;
    }
    return result;
}

std::unique_ptr<CProfile> CProfile::LinearTransform(double a, double b) const
{
    auto result = std::make_unique<CProfile>(*this);
    double* out = result->mValues.get();
    for (int32_t i = 0; i < mCount; ++i)
        out[i] = a * out[i] + b;
    return result;
}

// Gives the correlation coefficient of the pattern with each window of the same length. The result
// at index mFirst + s belongs to the window that starts at that index, so 10 samples and a pattern
// of 3 give 8 results.
std::unique_ptr<CProfile> CProfile::Correlation(const CProfile& pattern) const
{
    const int32_t n = mCount;
    const int32_t m = pattern.mCount;
    if (n - m + 1 < 1)
        throw CError(2, "Correlation() in CProfile");
    auto result = std::make_unique<CProfile>(mFirst, mFirst + (n - m), "", 0);
    const double* v = mValues.get();
    const double* p = pattern.mValues.get();
    double* out = result->mValues.get();

    double sumY = 0.0;
    double sumYY = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        sumY += p[j];
        sumYY += p[j] * p[j];
    }
    // The pattern's sum of squared deviations from its mean; it is the same at every shift, so it
    // is computed once.
    const double spreadY = sumYY - sumY * sumY / m;

    double sumX = 0.0;
    double sumXX = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        sumX += v[j];
        sumXX += v[j] * v[j];
    }
    for (int32_t s = 0; s <= n - m; ++s) {
        if (s > 0) {
            // The window's own sums slide: one value leaves, one enters.
            const double leaving = v[s - 1];
            const double entering = v[s + m - 1];
            sumX += entering - leaving;
            // The difference of the two squares in factored form: 2 leaving and 5 entering adds 3
            // * 7 = 21.
            sumXX += (entering - leaving) * (entering + leaving);
        }
        // Every shift pairs the samples with other pattern values, so this sum cannot slide and is
        // formed anew.
        double sumXY = 0.0;
        for (int32_t j = 0; j < m; ++j)
            sumXY += v[s + j] * p[j];
        const double covariance = sumXY - sumX * sumY / m;
        // The sliding sums can leave a flat window a hair below zero spread;
        // that is no spread, not a square root of a negative number.
        const double product = (sumXX - sumX * sumX / m) * spreadY;
        out[s] = product <= 0.0 ? 0.0 : covariance / std::sqrt(product);
    }
    return result;
}

// The mask is applied in stored order, without reversal, and its sum is not divided out: mask 1,
// 4, 1 turns a constant 1 into 6.
std::unique_ptr<CProfile> CProfile::Convolve(const CProfile& mask) const
{
    const int32_t m = mask.mCount;
    if (m % 2 == 0 || m > mCount)
        throw CError(2, "Convolve() in CProfile, mask size should odd & < profile size");
    auto result = std::make_unique<CProfile>(mFirst, mLast, "0/", mMargin);
    const int32_t h = (m - 1) / 2;
    const double* v = mValues.get();
    const double* k = mask.mValues.get();
    double* out = result->mValues.get();
    for (int32_t i = h; i < mCount - h; ++i) {
        const double* window = v + (i - h);
        double sum = 0.0;
        for (int32_t j = 0; j < m; ++j)
            sum += k[j] * window[j];
        out[i] = sum;
    }
    // The h positions at either end, where the mask would stick out, repeat the nearest computed
    // value.
    for (int32_t i = 0; i < h; ++i) {
        out[i] = out[h];
        out[mCount - 1 - i] = out[mCount - 1 - h];
    }
    return result;
}

double CProfile::Max() const
{
    const double* v = mValues.get();
    // A later not-a-number value never wins the comparison, but one in the first cell stays as the
    // result.
    double best = v[0];
    for (int32_t i = 1; i < mCount; ++i)
        if (v[i] > best)
            best = v[i];
    return best;
}

int32_t CProfile::ArgMax() const
{
    const double* v = mValues.get();
    int32_t at = 0;
    // The strict comparison keeps the first of equal maxima.
    for (int32_t i = 1; i < mCount; ++i)
        if (v[i] > v[at])
            at = i;
    return mFirst + at;
}

int32_t CProfile::ArgMin() const
{
    const double* v = mValues.get();
    int32_t at = 0;
    for (int32_t i = 1; i < mCount; ++i)
        if (v[i] < v[at])
            at = i;
    // Turns the cell into an index of this profile: cell 2 of a profile starting at 10 is index
    // 12. Of equal minima the first is returned.
    return mFirst + at;
}

double CProfile::Front() const
{
    return mValues[0];
}

double CProfile::Back() const
{
    return mValues[static_cast<std::size_t>(mCount - 1)];
}

double CProfile::Mean() const
{
    const double* v = mValues.get();
    double sum = 0.0;
    for (int32_t i = 0; i < mCount; ++i)
        sum += v[i];
    return sum / mCount;
}

double CProfile::StdDev() const
{
    // The divisor below is the count less one, which would be zero for a single sample.
    if (mCount <= 1)
        return 0.0;
    const double* v = mValues.get();
    double sumSquares = 0.0;
    for (int32_t i = 0; i < mCount; ++i)
        sumSquares += v[i] * v[i];
    // The variance comes from the sum of squares less n times the squared mean: 1, 2, 3 gives (14
    // - 3 * 4) / 2 = 1.
    const double mean = Mean();
    // Rounding can take a constant series a hair below zero variance.
    const double variance = (sumSquares - mCount * mean * mean) / (mCount - 1);
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

double CProfile::Median() const
{
    if (mCount == 1)
        return mValues[0];
    if (mCount == 2)
        return (mValues[0] + mValues[1]) * 0.5;
    std::vector<double> copy;
    try {
        // The sort works on this copy, so the profile itself keeps its order.
        copy.assign(mValues.get(), mValues.get() + mCount);
    } catch (const std::bad_alloc&) {
        throw CError(0, "Median() in CProfile");
    }
    return sortedMedian(copy.data(), mCount);
}

void CProfile::LinearLeastSquaresFit(const CProfile& x, double& slope, double& intercept) const
{
    const char* where = "LinearLeastSquaresFit() in CProfile";
    // Pairs are formed by position and not by index. A longer x is accepted and its surplus
    // ignored.
    if (x.mCount < mCount)
        throw CError(2, where);
    const double* xs = x.mValues.get();
    const double* ys = mValues.get();
    double sumX = 0.0;
    double sumY = 0.0;
    double sumXX = 0.0;
    double sumXY = 0.0;
    for (int32_t i = 0; i < mCount; ++i) {
        sumX += xs[i];
        sumY += ys[i];
        sumXX += xs[i] * xs[i];
        sumXY += xs[i] * ys[i];
    }
    const double n = mCount;
    // Zero when all x values are equal, as with a single sample; no slope exists then.
    const double s = n * sumXX - sumX * sumX;
    if (s == 0.0)
        throw CError(1, where);
    // For x 0, 1, 2 and y 1, 3, 5 the sums are 3, 9, 5 and 13 and s is 6, so the slope is (39 -
    // 27) / 6 = 2 and the intercept (45 - 39) / 6 = 1.
    slope = (n * sumXY - sumY * sumX) / s;
    intercept = (sumXX * sumY - sumXY * sumX) / s;
}

} // namespace OstrelNative
