#include "image/DovraImageFilter.h"

#include "system/Exception.h"
#include "system/ParallelRows.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace OstrelNative {

namespace {

// Window size of a strict code: 1..4 give 3, 5, 7, 9; anything else 0.
int32_t strictWindow(int code)
{
    return code >= 1 && code <= 4 ? 2 * code + 1 : 0;
}

// Window size of a lenient code: 2, 3, 4 give 5, 7, 9; anything else 3.
int32_t lenientWindow(int code)
{
    return code >= 2 && code <= 4 ? 2 * code + 1 : 3;
}

std::wstring sizeText(const wchar_t* method)
{
    return std::wstring(L"rows && columns must be >= kernel size in ") + method + L"() in DovraImageFilter";
}

std::wstring allocationText(const wchar_t* method)
{
    return std::wstring(L"failure in dynamic allocation in ") + method + L"() in DovraImageFilter";
}

// The window of a filter that knows only the listed sizes; an unknown code
// fails with the method's allocation text.
int32_t requireStrictWindow(int code, const wchar_t* method)
{
    const int32_t size = strictWindow(code);
    if (size == 0)
        throw Exception(allocationText(method));
    return size;
}

// The window of one output pixel: size rows of the input, each pointer at the
// window's first column.
struct Window
{
    const uint16_t* const* rows;
    int32_t size;
};

struct GatherScratch
{
    std::vector<uint16_t> values;
    explicit GatherScratch(int32_t size) : values(static_cast<std::size_t>(size) * size) {}

    uint16_t* gather(const Window& w)
    {
        uint16_t* out = values.data();
        for (int32_t i = 0; i < w.size; ++i)
            out = std::copy(w.rows[i], w.rows[i] + w.size, out);
        return values.data();
    }
};

struct MedianValue : GatherScratch
{
    using GatherScratch::GatherScratch;
    uint16_t operator()(const Window& w)
    {
        uint16_t* v = gather(w);
        const std::size_t count = values.size();
        uint16_t* middle = v + (count - 1) / 2;
        std::nth_element(v, middle, v + count);
        return *middle;
    }
};

// The 3 x 3 median, a whole output row at a time: each input column's three
// values are sorted (low, middle, high), and the median of the nine is the
// median of (the largest of three neighbouring lows, the median of their
// middles, the smallest of their highs). Exact, and branch-free loops over
// contiguous columns that the compiler vectorises.
struct Median3Value
{
    std::vector<uint16_t> low, middle, high;
};

inline uint16_t median3(uint16_t a, uint16_t b, uint16_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Columns from..to of three rows, each sorted into low, middle and high.
void sortColumns(const uint16_t* __restrict a, const uint16_t* __restrict b, const uint16_t* __restrict c,
                 uint16_t* __restrict lo, uint16_t* __restrict mid, uint16_t* __restrict hi, int32_t from, int32_t to)
{
    for (int32_t x = from; x <= to; ++x) {
        const uint16_t l1 = std::min(a[x], b[x]), h1 = std::max(a[x], b[x]);
        const uint16_t t = std::min(h1, c[x]);
        hi[x] = std::max(h1, c[x]);
        lo[x] = std::min(l1, t);
        mid[x] = std::max(l1, t);
    }
}

// The medians of the 3 x 3 windows centred on columns first..last - 1.
void mediansOfSortedColumns(const uint16_t* __restrict lo, const uint16_t* __restrict mid,
                            const uint16_t* __restrict hi, uint16_t* __restrict out, int32_t first, int32_t last)
{
    for (int32_t x = first; x < last; ++x) {
        const uint16_t lows = std::max(std::max(lo[x - 1], lo[x]), lo[x + 1]);
        const uint16_t highs = std::min(std::min(hi[x - 1], hi[x]), hi[x + 1]);
        out[x] = median3(lows, median3(mid[x - 1], mid[x], mid[x + 1]), highs);
    }
}

// Every output pixel first..last - 1 of a row from the window rows, each
// pointer at column 0 (the window of x starts at column x - n).
template <class WindowValue>
void windowRow(WindowValue& value, const uint16_t** windowRows, int32_t size, uint16_t* out, int32_t first,
               int32_t last)
{
    for (int32_t x = first; x < last; ++x) {
        const Window window{windowRows, size};
        out[x] = value(window);
        for (int32_t i = 0; i < size; ++i)
            ++windowRows[i];
    }
}

void windowRow(Median3Value& value, const uint16_t** windowRows, int32_t, uint16_t* out, int32_t first, int32_t last)
{
    // Columns first - 1 .. last of the three rows.
    const size_t columns = static_cast<size_t>(last + 1);
    if (value.low.size() < columns) {
        value.low.resize(columns);
        value.middle.resize(columns);
        value.high.resize(columns);
    }
    sortColumns(windowRows[0], windowRows[1], windowRows[2], value.low.data(), value.middle.data(),
                value.high.data(), first - 1, last);
    mediansOfSortedColumns(value.low.data(), value.middle.data(), value.high.data(), out, first, last);
}

struct ConvolveValue
{
    std::vector<int32_t> kernel;
    uint32_t divisor;
    uint16_t operator()(const Window& w) const
    {
        const int32_t* k = kernel.data();
        uint32_t sum = 0;
        for (int32_t i = 0; i < w.size; ++i)
            for (int32_t j = 0; j < w.size; ++j)
                sum += static_cast<uint32_t>(*k++) * w.rows[i][j];
        return static_cast<uint16_t>(sum / divisor);
    }
};

struct OrpaValue
{
    uint16_t operator()(const Window& w) const
    {
        uint32_t sum = 0;
        for (int32_t i = 0; i < w.size; ++i)
            for (int32_t j = 0; j < w.size; ++j)
                sum += w.rows[i][j];
        const uint32_t mean = sum / static_cast<uint32_t>(w.size * w.size);
        const uint16_t centre = w.rows[w.size / 2][w.size / 2];
        const double tolerance = 65535.0 * 0.001;
        const double m = mean;
        if (m - tolerance <= centre && centre <= m + tolerance)
            return centre;
        return static_cast<uint16_t>(mean);
    }
};

// Smallest and largest value of the window.
void extremes(const Window& w, uint16_t& lo, uint16_t& hi)
{
    lo = 65535;
    hi = 0;
    for (int32_t i = 0; i < w.size; ++i)
        for (int32_t j = 0; j < w.size; ++j) {
            const uint16_t v = w.rows[i][j];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
}

struct MaximumValue
{
    uint16_t operator()(const Window& w) const
    {
        uint16_t lo, hi;
        extremes(w, lo, hi);
        return hi;
    }
};

struct MinimumValue
{
    uint16_t operator()(const Window& w) const
    {
        uint16_t lo, hi;
        extremes(w, lo, hi);
        return lo;
    }
};

struct MidValue
{
    uint16_t operator()(const Window& w) const
    {
        uint16_t lo, hi;
        extremes(w, lo, hi);
        return static_cast<uint16_t>((static_cast<uint32_t>(lo) + hi) / 2);
    }
};

struct PowerMeanValue
{
    uint16_t operator()(const Window& w) const
    {
        double inverseSum = 0.0;
        for (int32_t i = 0; i < w.size; ++i)
            for (int32_t j = 0; j < w.size; ++j)
                inverseSum += 1.0 / (w.rows[i][j] + 0.5);
        return static_cast<uint16_t>(static_cast<double>(w.size * w.size) / inverseSum);
    }
};

struct ContraHarmonicValue
{
    uint16_t operator()(const Window& w) const
    {
        double squares = 0.0;
        double sum = 0.0;
        for (int32_t i = 0; i < w.size; ++i)
            for (int32_t j = 0; j < w.size; ++j) {
                const double v = w.rows[i][j];
                squares += v * v;
                sum += v + 0.5;
            }
        return static_cast<uint16_t>(squares / sum);
    }
};

// Double-window modified trimmed mean: the mean of the outer values that lie
// within factor x (median absolute deviation) of the inner window's median.
struct TrimmedMeanValue
{
    int32_t inner;
    float factor;
    std::vector<uint16_t> values;
    std::vector<uint16_t> deviations;

    TrimmedMeanValue(int32_t innerSize, float f)
        : inner(innerSize), factor(f), values(static_cast<std::size_t>(innerSize) * innerSize),
          deviations(values.size())
    {
    }

    uint16_t operator()(const Window& w)
    {
        const int32_t offset = (w.size - inner) / 2;
        uint16_t* v = values.data();
        for (int32_t i = 0; i < inner; ++i)
            v = std::copy(w.rows[offset + i] + offset, w.rows[offset + i] + offset + inner, v);
        const std::size_t count = values.size();
        const std::size_t middle = (count - 1) / 2;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
        const int32_t median = values[middle];
        for (std::size_t i = 0; i < count; ++i)
            deviations[i] = static_cast<uint16_t>(std::abs(static_cast<int32_t>(values[i]) - median));
        std::nth_element(deviations.begin(), deviations.begin() + static_cast<std::ptrdiff_t>(middle),
                         deviations.end());
        const float tolerance = static_cast<float>(deviations[middle]) * factor;
        const double lo = static_cast<double>(median) - tolerance;
        const double hi = static_cast<double>(median) + tolerance;
        uint32_t sum = 0;
        uint32_t taken = 0;
        for (int32_t i = 0; i < w.size; ++i)
            for (int32_t j = 0; j < w.size; ++j) {
                const uint16_t x = w.rows[i][j];
                if (lo <= x && x <= hi) {
                    sum += x;
                    ++taken;
                }
            }
        return taken == 0 ? static_cast<uint16_t>(median) : static_cast<uint16_t>(sum / taken);
    }
};

// The built-in kernels of the weighted mean, indexed by code - 1.
const std::vector<int32_t>& weightedKernel(int code)
{
    static const std::vector<int32_t> kernels[4] = {
        {1, 2, 1, 2, 4, 2, 1, 2, 1},
        {3, 6, 8, 6, 3, 6, 14, 19, 14, 6, 8, 19, 25, 19, 8, 6, 14, 19, 14, 6, 3, 6, 8, 6, 3},
        {1, 2, 3, 4, 3, 2, 1, 2, 4, 5, 6, 5, 4, 2, 3, 6, 8, 9, 8, 6, 3, 4, 6, 9, 10,
         9, 6, 4, 3, 6, 8, 9, 8, 6, 3, 2, 4, 5, 6, 5, 4, 2, 1, 2, 3, 4, 3, 2, 1},
        {0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 2, 3, 3, 3, 2, 1, 0, 1, 2, 3, 6, 7, 6, 3, 2, 1,
         1, 3, 6, 9, 11, 9, 6, 3, 1, 1, 3, 7, 11, 12, 11, 7, 3, 1, 1, 3, 6, 9, 11, 9, 6, 3, 1,
         1, 2, 3, 6, 7, 6, 3, 2, 1, 0, 1, 2, 3, 3, 3, 2, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0},
    };
    return kernels[code - 1];
}

} // namespace

DovraImageFilter::DovraImageFilter(uint16_t* pixels, uint32_t rowCount, uint32_t colCount)
    : data(pixels), rows(rowCount), cols(colCount)
{
    if (rows < 10)
        throw Exception(L"Rows must be >= 10");
    if (cols < 10)
        throw Exception(L"Cols must be >= 10");
    if (!data)
        throw Exception(L"Null data pointer.");
}

void DovraImageFilter::mStartProgress()
{
    if (!progressIndicator)
        return;
    if (progressLabel)
        progressIndicator->setText(progressLabel);
    progressIndicator->start();
}

void DovraImageFilter::mSetProgress(double fraction)
{
    if (progressIndicator)
        progressIndicator->setProgress(fraction);
}

void DovraImageFilter::mEndProgress()
{
    if (progressIndicator)
        progressIndicator->finish();
}

// Every output row y is computed from copies of input rows y - n .. y + n and
// written straight into the buffer. Output rows go in steps of a few hundred:
// the step's input rows (with n more on either side) are copied first, then
// the step's rows are shared among the threads, each row computed the same way
// whatever thread does it. Progress follows blocks of n + size output rows, as
// reported from this thread before each step.
template <class WindowValue>
void DovraImageFilter::filterWindows(int32_t size, const wchar_t* sizeMessage,
                                     const wchar_t* allocationMessage, WindowValue& windowValue)
{
    if (rows < static_cast<uint32_t>(size) || cols < static_cast<uint32_t>(size))
        throw Exception(sizeMessage);
    if (rows > static_cast<uint32_t>(INT32_MAX) || cols > static_cast<uint32_t>(INT32_MAX))
        throw Exception(allocationMessage);
    const int32_t n = (size - 1) / 2;
    const int32_t height = static_cast<int32_t>(rows);
    const int32_t width = static_cast<int32_t>(cols);
    const int32_t blockRows = n + size;
    const int32_t blocks = (height - 2 * n) / blockRows;
    // Progress is reported every fifth block; a step holds whole such runs.
    const int32_t reportRows = 5 * blockRows;
    const int32_t stepRows = reportRows * std::max(1, (256 + reportRows - 1) / reportRows);
    std::vector<uint16_t> copy;
    try {
        copy.resize(static_cast<std::size_t>(std::min(stepRows, height - 2 * n) + 2 * n) * static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        throw Exception(allocationMessage);
    }
    auto bufferRow = [&](int32_t y) { return data + static_cast<int64_t>(y) * width; };
    mStartProgress();

    const int32_t end = height - n;
    for (int32_t stepFirst = n; stepFirst < end; stepFirst += stepRows) {
        const int32_t stepEnd = std::min(stepFirst + stepRows, end);
        for (int32_t block = (stepFirst - n) / blockRows; block < blocks && n + block * blockRows < stepEnd;
             block += 5)
            mSetProgress(static_cast<double>(block) / blocks);
        // Input rows stepFirst - n .. stepEnd + n - 1, before any is overwritten.
        parallelRows(stepEnd - stepFirst + 2 * n, 32, [&](int32_t firstRow, int32_t endRow) {
            std::copy(bufferRow(stepFirst - n + firstRow), bufferRow(stepFirst - n + endRow),
                      copy.data() + static_cast<std::size_t>(firstRow) * width);
        });
        auto copyRow = [&](int32_t y) { return copy.data() + static_cast<std::size_t>(y - (stepFirst - n)) * width; };
        try {
        parallelRows(stepEnd - stepFirst, 8, [&](int32_t firstRow, int32_t endRow) {
            // Own scratch for each block of rows.
            WindowValue value(windowValue);
            std::vector<const uint16_t*> windowRows(static_cast<std::size_t>(size));
            const int32_t last = width - n;
            for (int32_t y = stepFirst + firstRow; y < stepFirst + endRow; ++y) {
                for (int32_t i = 0; i < size; ++i)
                    windowRows[static_cast<std::size_t>(i)] = copyRow(y - n + i);
                windowRow(value, windowRows.data(), size, bufferRow(y), n, last);
            }
        });
        } catch (const std::bad_alloc&) {
            throw Exception(allocationMessage);
        }
    }
    mEndProgress();
}

void DovraImageFilter::mMedian(int code, const wchar_t* label)
{
    const int32_t size = strictWindow(code);
    if (size == 0)
        throw Exception(L"Unknown kernel size");
    progressLabel = label;
    const std::wstring allocation = allocationText(L"mMedian");
    try {
        if (size == 3) {
            Median3Value value;
            filterWindows(size, sizeText(L"mMedian").c_str(), allocation.c_str(), value);
        } else {
            MedianValue value(size);
            filterWindows(size, sizeText(L"mMedian").c_str(), allocation.c_str(), value);
        }
    } catch (const std::bad_alloc&) {
        throw Exception(allocation);
    }
}

void DovraImageFilter::mWeightedMean(int code, const wchar_t* label)
{
    progressLabel = label;
    const std::wstring allocation = allocationText(L"mWeightedMean");
    const int32_t size = strictWindow(code);
    if (size == 0)
        throw Exception(allocation);
    if (rows < static_cast<uint32_t>(size) || cols < static_cast<uint32_t>(size))
        throw Exception(sizeText(code == 1 ? L"mWeighedMean" : L"mWeightedMean"));
    try {
        mConvolve(code, weightedKernel(code), label);
    } catch (const Exception&) {
        throw Exception(allocation);
    } catch (const std::bad_alloc&) {
        throw Exception(allocation);
    }
}

void DovraImageFilter::mConvolve(int code, std::vector<int32_t> kernel, const wchar_t* label)
{
    progressLabel = label;
    const std::wstring allocation = allocationText(L"mConvolve");
    const int32_t size = strictWindow(code);
    if (size == 0)
        throw Exception(allocation);
    // Coefficients of 0..256 summing to 1..256 keep every weighted sum within
    // 32 bits and every quotient within 16 bits, and never divide by zero.
    int32_t sum = 0;
    bool valid = kernel.size() == static_cast<std::size_t>(size) * size;
    for (int32_t k : kernel) {
        valid = valid && k >= 0 && k <= 256;
        sum += valid ? k : 0;
    }
    if (!valid || sum < 1 || sum > 256)
        throw Exception(L"kernel coefficients must be 0 to 256 with a sum of 1 to 256 in mConvolve() in DovraImageFilter");
    try {
        ConvolveValue value{std::move(kernel), static_cast<uint32_t>(sum)};
        filterWindows(size, sizeText(L"mConvolve").c_str(), allocation.c_str(), value);
    } catch (const std::bad_alloc&) {
        throw Exception(allocation);
    }
}

void DovraImageFilter::mORPA(int code, const wchar_t* label)
{
    progressLabel = label;
    OrpaValue value;
    filterWindows(lenientWindow(code), sizeText(L"mORPA").c_str(), allocationText(L"mORPA").c_str(), value);
}

void DovraImageFilter::mMaximum(int code, const wchar_t* label)
{
    progressLabel = label;
    const int32_t size = requireStrictWindow(code, L"mMaximum");
    MaximumValue value;
    filterWindows(size, sizeText(L"mMaximum").c_str(), allocationText(L"mMaximum").c_str(), value);
}

void DovraImageFilter::mMinimum(int code, const wchar_t* label)
{
    progressLabel = label;
    const int32_t size = requireStrictWindow(code, L"mMinimum");
    MinimumValue value;
    filterWindows(size, sizeText(L"mMinimum").c_str(), allocationText(L"mMinimum").c_str(), value);
}

void DovraImageFilter::mMidValue(int code, const wchar_t* label)
{
    progressLabel = label;
    MidValue value;
    filterWindows(lenientWindow(code), sizeText(L"mMidValue").c_str(), allocationText(L"mMidValue").c_str(),
                  value);
}

void DovraImageFilter::mPowerMean(int code, const wchar_t* label)
{
    progressLabel = label;
    const int32_t size = requireStrictWindow(code, L"mPowerMean");
    PowerMeanValue value;
    filterWindows(size, sizeText(L"mPowerMean").c_str(), allocationText(L"mPowerMean").c_str(), value);
}

void DovraImageFilter::mContraHarmonicMean(int code, const wchar_t* label)
{
    progressLabel = label;
    const int32_t size = requireStrictWindow(code, L"mContraHarmonicMean");
    ContraHarmonicValue value;
    filterWindows(size, sizeText(L"mContraHarmonicMean").c_str(), allocationText(L"mContraHarmonicMean").c_str(),
                  value);
}

void DovraImageFilter::mDWMTH(int outerCode, int innerCode, float factor, const wchar_t* label)
{
    progressLabel = label;
    const int32_t outer = lenientWindow(outerCode);
    const int32_t inner = lenientWindow(innerCode);
    // The inner window is read inside the outer one's rows.
    if (inner > outer)
        throw Exception(L"inner window larger than outer window in mDWMTH() in DovraImageFilter");
    const std::wstring allocation = allocationText(L"mDWMTH");
    try {
        TrimmedMeanValue value(inner, factor);
        filterWindows(outer, sizeText(L"mDWMTH").c_str(), allocation.c_str(), value);
    } catch (const std::bad_alloc&) {
        throw Exception(allocation);
    }
}

void DovraImageFilter::mAdaptive(int code, const wchar_t* label)
{
    int outer = 2, inner = 1;
    switch (code) {
    case 2: outer = 3; inner = 1; break;
    case 3: outer = 3; inner = 2; break;
    case 4: outer = 4; inner = 2; break;
    default: break;
    }
    mDWMTH(outer, inner, 1.43f, label);
}

} // namespace OstrelNative
