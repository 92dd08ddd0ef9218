#include "system/Exception.h"
#include "image/DovraImageFilter.h"

#include "RecordingProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

struct Buffer
{
    int rows, cols;
    std::vector<uint16_t> pixels;

    Buffer(int r, int c, uint16_t value = 100) : rows(r), cols(c), pixels(static_cast<std::size_t>(r * c), value) {}
    uint16_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * cols + x)]; }
    DovraImageFilter filter() { return DovraImageFilter(pixels.data(), rows, cols); }
};

Buffer randomBuffer(int rows, int cols, unsigned seed)
{
    Buffer b(rows, cols);
    std::mt19937 rng(seed);
    for (auto& p : b.pixels)
        p = static_cast<uint16_t>(rng() & 0xffff);
    return b;
}

std::wstring messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(no exception)";
}

// The definition: every pixel at least n from each edge gets the value of its
// input window; the frame keeps its input.
Buffer reference(const Buffer& in, int size, const std::function<uint16_t(std::vector<uint16_t>&)>& value)
{
    Buffer out = in;
    const int n = (size - 1) / 2;
    std::vector<uint16_t> window;
    for (int y = n; y < in.rows - n; ++y)
        for (int x = n; x < in.cols - n; ++x) {
            window.clear();
            for (int dy = -n; dy <= n; ++dy)
                for (int dx = -n; dx <= n; ++dx)
                    window.push_back(in.pixels[static_cast<std::size_t>((y + dy) * in.cols + x + dx)]);
            out.at(x, y) = value(window);
        }
    return out;
}

uint16_t medianOf(std::vector<uint16_t>& w)
{
    std::sort(w.begin(), w.end());
    return w[(w.size() - 1) / 2];
}

} // namespace

TEST(DovraImageFilter, ConstructorChecksInOrder)
{
    std::vector<uint16_t> pixels(400);
    EXPECT_NO_THROW(DovraImageFilter(pixels.data(), 10, 10));
    EXPECT_EQ(messageOf([&] { DovraImageFilter(pixels.data(), 9, 9); }), L"Rows must be >= 10");
    EXPECT_EQ(messageOf([&] { DovraImageFilter(pixels.data(), 10, 9); }), L"Cols must be >= 10");
    EXPECT_EQ(messageOf([&] { DovraImageFilter(nullptr, 10, 10); }), L"Null data pointer.");
}

TEST(DovraImageFilter, CodeFailures)
{
    Buffer b(12, 12);
    DovraImageFilter f = b.filter();
    EXPECT_EQ(messageOf([&] { f.mMedian(5, L"x"); }), L"Unknown kernel size");
    EXPECT_EQ(messageOf([&] { f.mMaximum(0, L"x"); }), L"failure in dynamic allocation in mMaximum() in DovraImageFilter");
    EXPECT_EQ(messageOf([&] { f.mMinimum(5, L"x"); }), L"failure in dynamic allocation in mMinimum() in DovraImageFilter");
    EXPECT_EQ(messageOf([&] { f.mPowerMean(-1, L"x"); }),
              L"failure in dynamic allocation in mPowerMean() in DovraImageFilter");
    EXPECT_EQ(messageOf([&] { f.mContraHarmonicMean(7, L"x"); }),
              L"failure in dynamic allocation in mContraHarmonicMean() in DovraImageFilter");
    EXPECT_EQ(messageOf([&] { f.mWeightedMean(0, L"x"); }),
              L"failure in dynamic allocation in mWeightedMean() in DovraImageFilter");
    EXPECT_EQ(b.pixels, std::vector<uint16_t>(144, 100));
}

// The buffer fields are public: a filter whose buffer was declared smaller
// than the window after construction refuses with the method's own size text
// (the 3 x 3 weighted mean keeps its historic spelling), before any progress
// starts and without touching a pixel.
TEST(DovraImageFilter, SizeRefusalsNameTheMethod)
{
    const auto sizeText = [](const wchar_t* method) {
        return std::wstring(L"rows && columns must be >= kernel size in ") + method + L"() in DovraImageFilter";
    };
    const struct {
        const char* call;
        uint32_t rows, cols;
        std::function<void(DovraImageFilter&)> run;
        const wchar_t* method;
    } cases[] = {
        {"median 3x3, 2 rows", 2, 12, [](DovraImageFilter& f) { f.mMedian(1, L"m"); }, L"mMedian"},
        {"median 5x5, 4 cols", 12, 4, [](DovraImageFilter& f) { f.mMedian(2, L"m"); }, L"mMedian"},
        {"weighted 3x3", 2, 12, [](DovraImageFilter& f) { f.mWeightedMean(1, L"m"); }, L"mWeighedMean"},
        {"weighted 7x7", 6, 12, [](DovraImageFilter& f) { f.mWeightedMean(3, L"m"); }, L"mWeightedMean"},
        {"orpa code 5 is 3x3", 2, 12, [](DovraImageFilter& f) { f.mORPA(5, L"m"); }, L"mORPA"},
        {"maximum 5x5", 4, 12, [](DovraImageFilter& f) { f.mMaximum(2, L"m"); }, L"mMaximum"},
        {"minimum 9x9", 12, 8, [](DovraImageFilter& f) { f.mMinimum(4, L"m"); }, L"mMinimum"},
        {"mid value code 0 is 3x3", 2, 12, [](DovraImageFilter& f) { f.mMidValue(0, L"m"); }, L"mMidValue"},
        {"power mean 3x3", 12, 2, [](DovraImageFilter& f) { f.mPowerMean(1, L"m"); }, L"mPowerMean"},
        {"contra-harmonic 7x7", 6, 6,
         [](DovraImageFilter& f) { f.mContraHarmonicMean(3, L"m"); }, L"mContraHarmonicMean"},
    };
    for (const auto& c : cases) {
        Buffer b = randomBuffer(12, 12, 9);
        const std::vector<uint16_t> before = b.pixels;
        RecordingProgress progress;
        DovraImageFilter f = b.filter();
        f.progressIndicator = &progress;
        f.rows = c.rows;
        f.cols = c.cols;
        EXPECT_EQ(messageOf([&] { c.run(f); }), sizeText(c.method)) << c.call;
        EXPECT_EQ(progress.starts, 0) << c.call;
        EXPECT_TRUE(progress.fractions.empty()) << c.call;
        EXPECT_EQ(b.pixels, before) << c.call;
    }
}

// The in-place engine against the definition for every window size, on
// buffers that hold several blocks, a remainder, or no block at all.
TEST(DovraImageFilter, WindowFiltersMatchDefinition)
{
    const struct { int rows, cols; } sizes[] = {{10, 10}, {13, 11}, {31, 17}, {47, 12}};
    unsigned seed = 1;
    for (const auto& s : sizes)
        for (int code = 1; code <= 4; ++code) {
            const int a = 2 * code + 1;
            const Buffer in = randomBuffer(s.rows, s.cols, ++seed);
            const struct {
                const char* name;
                std::function<void(DovraImageFilter&)> run;
                std::function<uint16_t(std::vector<uint16_t>&)> value;
            } methods[] = {
                {"median", [&](DovraImageFilter& f) { f.mMedian(code, L"m"); }, medianOf},
                {"maximum", [&](DovraImageFilter& f) { f.mMaximum(code, L"m"); },
                 [](std::vector<uint16_t>& w) { return *std::max_element(w.begin(), w.end()); }},
                {"minimum", [&](DovraImageFilter& f) { f.mMinimum(code, L"m"); },
                 [](std::vector<uint16_t>& w) { return *std::min_element(w.begin(), w.end()); }},
                {"mid value", [&](DovraImageFilter& f) { f.mMidValue(code, L"m"); },
                 [](std::vector<uint16_t>& w) {
                     return static_cast<uint16_t>((*std::min_element(w.begin(), w.end())
                                                   + *std::max_element(w.begin(), w.end())) / 2);
                 }},
            };
            for (const auto& m : methods) {
                Buffer out = in;
                DovraImageFilter f = out.filter();
                m.run(f);
                EXPECT_EQ(out.pixels, reference(in, a, m.value).pixels)
                    << m.name << " code " << code << " on " << s.rows << "x" << s.cols;
            }
        }
}

TEST(DovraImageFilter, SpikeOnFlatBackground)
{
    auto spiked = [] {
        Buffer b(10, 10, 100);
        b.at(4, 5) = 1000;
        return b;
    };
    Buffer median = spiked();
    median.filter().mMedian(1, L"m");
    EXPECT_EQ(median.pixels, Buffer(10, 10, 100).pixels);

    // Every window holding the spike has the mean 200; 1000 and 100 both lie
    // 66 or more away from it.
    Buffer orpa = spiked();
    orpa.filter().mORPA(1, L"m");
    Buffer orpaExpected(10, 10, 100);
    for (int y = 4; y <= 6; ++y)
        for (int x = 3; x <= 5; ++x)
            orpaExpected.at(x, y) = 200;
    EXPECT_EQ(orpa.pixels, orpaExpected.pixels);

    Buffer maximum = spiked();
    maximum.filter().mMaximum(1, L"m");
    Buffer maximumExpected(10, 10, 100);
    for (int y = 4; y <= 6; ++y)
        for (int x = 3; x <= 5; ++x)
            maximumExpected.at(x, y) = 1000;
    EXPECT_EQ(maximum.pixels, maximumExpected.pixels);

    // Mean 100 + 900 / 25 = 136 over a 5 x 5 window.
    Buffer orpa5 = spiked();
    orpa5.filter().mORPA(2, L"m");
    EXPECT_EQ(orpa5.at(4, 5), 136);
    EXPECT_EQ(orpa5.at(3, 3), 100);

    // The double-window trimmed mean drops the spike: inner median 100 with
    // no spread keeps only the 100s.
    Buffer adaptive = spiked();
    adaptive.filter().mAdaptive(1, L"m");
    EXPECT_EQ(adaptive.pixels, Buffer(10, 10, 100).pixels);
}

TEST(DovraImageFilter, OrpaThresholdAndLenientCodes)
{
    // Centre c among eight 100s: mean = (800 + c) / 9.
    const struct { uint16_t centre; uint16_t expected; } cases[] = {
        {173, 173},   // mean 108, differs by 65: kept
        {175, 108},   // mean 108, differs by 67: replaced
        {174, 108},   // mean 108, differs by 66: replaced
    };
    for (const auto& c : cases) {
        Buffer b(10, 10, 100);
        b.at(5, 5) = c.centre;
        b.filter().mORPA(1, L"m");
        EXPECT_EQ(b.at(5, 5), c.expected) << c.centre;
    }
    // Codes outside 2..4 filter with 3 x 3.
    for (int code : {0, 5, -3}) {
        Buffer a = randomBuffer(12, 11, 77), b = a, c = a, d = a;
        a.filter().mORPA(code, L"m");
        b.filter().mORPA(1, L"m");
        c.filter().mMidValue(code, L"m");
        d.filter().mMidValue(1, L"m");
        EXPECT_EQ(a.pixels, b.pixels);
        EXPECT_EQ(c.pixels, d.pixels);
    }
}

TEST(DovraImageFilter, MeansOnFlatAndZeroWindows)
{
    Buffer zeros(10, 10, 0);
    zeros.filter().mPowerMean(1, L"m");
    EXPECT_EQ(zeros.pixels, Buffer(10, 10, 0).pixels);
    zeros.filter().mContraHarmonicMean(1, L"m");
    EXPECT_EQ(zeros.pixels, Buffer(10, 10, 0).pixels);

    for (int code = 1; code <= 4; ++code) {
        Buffer flat(20, 20, 1000);
        flat.filter().mPowerMean(code, L"m");   // 1000.5 truncated
        EXPECT_EQ(flat.pixels, Buffer(20, 20, 1000).pixels);
        flat.filter().mContraHarmonicMean(code, L"m");   // 10^6 / 1000.5 = 999.5
        EXPECT_EQ(flat.at(10, 10), 999);
        Buffer weighted(20, 20, 4321);
        weighted.filter().mWeightedMean(code, L"m");
        // 5 x 5 and 7 x 7 divide by 249 and 222, exact on a flat area too.
        EXPECT_EQ(weighted.pixels, Buffer(20, 20, 4321).pixels) << code;
    }
    // Full range: sums of 256 x 65535 fit.
    Buffer bright(12, 12, 65535);
    bright.filter().mWeightedMean(4, L"m");
    EXPECT_EQ(bright.pixels, Buffer(12, 12, 65535).pixels);
}

TEST(DovraImageFilter, WeightedMeanKernel)
{
    Buffer b(10, 10, 0);
    b.at(5, 5) = 1600;
    b.filter().mWeightedMean(1, L"m");
    EXPECT_EQ(b.at(5, 5), 400);
    EXPECT_EQ(b.at(4, 5), 200);
    EXPECT_EQ(b.at(4, 4), 100);
    EXPECT_EQ(b.at(3, 5), 0);
}

// A zero or negative coefficient sum would divide by zero or wrap.
TEST(DovraImageFilter, ConvolveRefusesUnusableKernels)
{
    const std::wstring refused =
        L"kernel coefficients must be 0 to 256 with a sum of 1 to 256 in mConvolve() in DovraImageFilter";
    const std::vector<std::vector<int32_t>> bad = {
        std::vector<int32_t>(9, 0),
        {-1, -1, -1, -1, 9, -1, -1, -1, -1},
        {0, 0, 0, 0, 257, 0, 0, 0, 0},
        std::vector<int32_t>(9, 29),   // sum 261
        std::vector<int32_t>(4, 1),    // not 3 x 3
    };
    for (const auto& kernel : bad) {
        Buffer b = randomBuffer(10, 10, 5);
        const auto before = b.pixels;
        DovraImageFilter f = b.filter();
        EXPECT_EQ(messageOf([&] { f.mConvolve(1, kernel, L"c"); }), refused);
        EXPECT_EQ(b.pixels, before);
    }
    Buffer ok(10, 10, 10);
    ok.at(5, 5) = 100;
    ok.filter().mConvolve(1, {0, 0, 0, 0, 1, 1, 0, 0, 0}, L"c");   // mean of a pixel and its right neighbour
    EXPECT_EQ(ok.at(5, 5), 55);
    EXPECT_EQ(ok.at(4, 5), 55);
}

// The inner window is read inside the outer one; a larger one would reach
// past the rows the filter keeps.
TEST(DovraImageFilter, TrimmedMeanRefusesInnerLargerThanOuter)
{
    Buffer b = randomBuffer(12, 12, 8);
    const auto before = b.pixels;
    DovraImageFilter f = b.filter();
    EXPECT_EQ(messageOf([&] { f.mDWMTH(1, 4, 1.43f, L"d"); }),
              L"inner window larger than outer window in mDWMTH() in DovraImageFilter");
    EXPECT_EQ(b.pixels, before);
}

TEST(DovraImageFilter, TrimmedMeanKeepsValuesNearTheInnerMedian)
{
    // 5 x 5 outer, 3 x 3 inner. Inner: 100 x 5, 110 x 2, 130 x 2 -> median
    // 100, deviations 0 x 5, 10 x 2, 30 x 2 -> 0: only the 100s count.
    // With factor 1.43 and one inner deviation median of 10 the 110s count.
    Buffer b(10, 10, 100);
    b.at(4, 4) = 110;
    b.at(5, 4) = 110;
    b.at(6, 6) = 130;
    b.at(4, 6) = 130;
    b.at(3, 3) = 500;   // outer ring only
    Buffer c = b;
    b.filter().mDWMTH(2, 1, 1.43f, L"d");
    EXPECT_EQ(b.at(5, 5), 100);
    c.at(6, 4) = 110;   // 100 x 4, 110 x 3, 130 x 2: median 110, deviations 10 x 4, 0 x 3, 20 x 2 -> 10
    c.filter().mDWMTH(2, 1, 1.43f, L"d");
    // Kept: 100..124.3 -> the 100s and the 110s of the 5 x 5 window.
    // 5 x 5 around (5, 5): 25 pixels, of which 130 x 2 and 500 x 1 drop.
    EXPECT_EQ(c.at(5, 5), (19 * 100 + 3 * 110) / 22);
}

TEST(DovraImageFilter, ProgressOnceEveryFifthBlock)
{
    Buffer b = randomBuffer(100, 12, 4);
    RecordingProgress progress;
    DovraImageFilter f = b.filter();
    f.progressIndicator = &progress;
    f.mMedian(1, L"Progress of Median");
    EXPECT_EQ(progress.texts, std::vector<std::wstring>{L"Progress of Median"});
    EXPECT_EQ(progress.starts, 1);
    EXPECT_EQ(progress.finishes, 1);
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.0, 5.0 / 24, 10.0 / 24, 15.0 / 24, 20.0 / 24}));
    EXPECT_EQ(progress.cancelQuestions, 0);

    // Fewer rows than one block: started and finished, no fraction.
    Buffer small = randomBuffer(10, 10, 5);
    RecordingProgress quiet;
    DovraImageFilter g = small.filter();
    g.progressIndicator = &quiet;
    g.mMaximum(4, nullptr);
    EXPECT_TRUE(quiet.texts.empty());
    EXPECT_EQ(quiet.starts, 1);
    EXPECT_TRUE(quiet.fractions.empty());
    EXPECT_EQ(quiet.finishes, 1);
}
