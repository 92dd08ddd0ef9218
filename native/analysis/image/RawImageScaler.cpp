/*
 * Turns raw 16-bit values into floats through a lookup table with an entry for each possible raw
 * value. Each scaler computes its table from its own parameters, starting from zeros, and where
 * its formula or data ends early the last computed value is repeated to the end. The claim builds
 * its table once, in the constructor, so later changes to the scaler or to the image's maximum
 * value do not reach it.
 */
#include "image/RawImageScaler.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {
std::unique_ptr<float[]> newTable()
{
    // Entries a scaler leaves undefined read as 0 rather than garbage.
    std::unique_ptr<float[]> table(new float[kScalerTableSize]);
    std::fill(table.get(), table.get() + kScalerTableSize, 0.0f);
    return table;
}

// Every entry from `from` up repeats the entry before it.
void fillUp(float* table, int from)
{
    // With from = 0 there is no earlier entry to repeat, so the table stays as it is. With from =
    // 256, entries 256 to 65535 take the value of entry 255.
    if (from <= 0)
        return;
    const float last = table[from - 1];
    std::fill(table + from, table + kScalerTableSize, last);
}
} // namespace

RawImageScaler::~RawImageScaler() = default;

RawImageDovraScaler::RawImageDovraScaler(int32_t k, double f, double e) : kind(k), factor(f), exponent(e) {}

std::unique_ptr<float[]> RawImageDovraScaler::makeTable(uint16_t maxValue) const
{
    std::unique_ptr<float[]> table = newTable();
    float* t = table.get();
    const double f = factor, e = exponent;
    switch (kind) {
    case 1:
        for (int v = 0; v < kScalerTableSize; ++v)
            t[v] = static_cast<float>(f * v);
        break;
    case 2:
        t[0] = 0.0f;
        // The exponent is zero at v = maxValue, where the result is f. Entry 0 is set separately
        // because the formula need not give 0 there.
        for (int v = 1; v <= 255; ++v)
            t[v] = static_cast<float>(f * std::exp((static_cast<double>(v) - maxValue) * e));
        fillUp(t, 256);
        break;
    case 3:
        t[0] = 0.0f;
        for (int v = 1; v <= 255; ++v)
            t[v] = static_cast<float>(std::exp(v * e) * (v * f));
        fillUp(t, 256);
        break;
    case 4: {
        t[0] = 0.0f;
        const double base = std::exp(e);
        double power = 1.0;
        for (int v = 1; v <= 255; ++v) {
            // Repeated multiplication stands in for exp(v * e): with a base of 2, v = 3 yields (8
            // - 1) * f.
            power *= base;
            t[v] = static_cast<float>((power - 1.0) * f);
        }
        fillUp(t, 256);
        break;
    }
    // An unknown kind, like the default kind 0, gives a table of zeros.
    default:
        break;
    }
    return table;
}

RawImageMolDynScaler::RawImageMolDynScaler(int32_t k, double f) : kind(k), factor(f) {}

std::unique_ptr<float[]> RawImageMolDynScaler::makeTable(uint16_t maxValue) const
{
    std::unique_ptr<float[]> table = newTable();
    float* t = table.get();
    const int m = maxValue;
    switch (kind) {
    case 0: {
        // A factor that is not positive selects the built-in one, as in the other cases.
        const double f = factor > 0.0 ? factor : 0.00007629510948348211;
        // The loop ends at m - 1, so fillUp gives the maximum value itself the same result as the
        // value just below it.
        for (int v = 0; v < m; ++v)
            t[v] = static_cast<float>(std::exp(v * std::log(10.0) * f) - 1.0);
        break;
    }
    case 1: {
        const double f = factor > 0.0 ? factor : 0.00004657444925713753;
        for (int v = 0; v < m; ++v) {
            // Unsigned because the largest square, 65534 * 65534 = 4294705156, fits 32 bits
            // unsigned but not signed.
            const uint32_t square = static_cast<uint32_t>(v) * static_cast<uint32_t>(v);
            t[v] = static_cast<float>(square * f);
        }
        break;
    }
    case 2:
    case 3: {
        const double f = factor > 0.0 ? factor : 1.526;
        for (int v = 0; v < m; ++v)
            t[v] = static_cast<float>(v * f);
        break;
    }
    case 4: {
        const double f = factor > 0.0 ? factor : 0.001;
        for (int v = 0; v < m; ++v)
            t[v] = static_cast<float>(v * f);
        break;
    }
    default:
        return table;
    }
    fillUp(t, m);
    return table;
}

RawImageGrayResponseScaler::RawImageGrayResponseScaler(const uint16_t* entries, int32_t count, float unit)
    : unitFactor(count != 0 ? unit : 1.0f)
{
    if (entries && count > 0)
        curve.assign(entries, entries + count);
}

std::unique_ptr<float[]> RawImageGrayResponseScaler::makeTable(uint16_t maxValue) const
{
    std::unique_ptr<float[]> table = newTable();
    const int n = static_cast<int>(std::min<std::size_t>(curve.size(), kScalerTableSize));
    // maxValue is only a switch here: 0 gives zeros, and otherwise the curve's length decides
    // where the filling starts.
    if (maxValue == 0 || n == 0)
        return table;
    float* t = table.get();
    for (int v = 0; v < n; ++v)
        t[v] = curve[static_cast<std::size_t>(v)] * unitFactor;
    fillUp(t, n);
    return table;
}

RawImageCalibrationTableScaler::RawImageCalibrationTableScaler(std::vector<float> values,
                                                               std::vector<std::pair<int32_t, float>> calibrationPoints)
    : table(std::move(values)), points(std::move(calibrationPoints))
{
}

std::unique_ptr<float[]> RawImageCalibrationTableScaler::makeTable(uint16_t /*maxValue*/) const
{
    std::unique_ptr<float[]> result = newTable();
    // Entries past 65536 are ignored, and a shorter table is extended with its last value.
    const int n = static_cast<int>(std::min<std::size_t>(table.size(), kScalerTableSize));
    if (n == 0)
        return result;
    std::copy(table.begin(), table.begin() + n, result.get());
    fillUp(result.get(), n);
    return result;
}

RawImageScalerConstClaim::RawImageScalerConstClaim(const RawImage& image, const RawImageScaler* scaler)
    : mImage(&image)
{
    if (scaler) {
        mTable = scaler->makeTable(image.maxValue());
    } else {
        // Without a scaler the table is the identity, so value(1234) returns 1234.
        mTable.reset(new float[kScalerTableSize]);
        for (int v = 0; v < kScalerTableSize; ++v)
            mTable[v] = static_cast<float>(v);
    }
}

RawImageScalerConstClaim::~RawImageScalerConstClaim() = default;

} // namespace OstrelNative
