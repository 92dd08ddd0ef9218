// Display passes over a 4096 x 4096 16-bit scan: the display table built and
// applied, the display values coloured to 32-bit pixels, and the histogram.
// Each is set against a plain copy of the same image in the same run, the
// memory-bound limit of any whole-image pass: the "x_copy" counter is the
// pass's time per image divided by the copy's.
#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace OstrelNative;

namespace {
constexpr int32_t kSide = 4096;

// A gel-like scan: a sloping background, 16 lanes of Gaussian bands (the
// strongest saturate) and noise, so values spread over the whole range.
std::unique_ptr<RawImage> makeScan()
{
    auto image = createRawImage(ImageSize{kSide, kSide}, 65535);
    std::mt19937 rng(11);
    const int lanes = 16;
    const int32_t laneWidth = 180;
    const int32_t pitch = kSide / lanes;
    std::vector<float> profile(static_cast<std::size_t>(lanes) * kSide, 0.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int lane = 0; lane < lanes; ++lane) {
        float* p = &profile[static_cast<std::size_t>(lane) * kSide];
        for (int band = 0; band < 20; ++band) {
            const float centre = 200.0f + unit(rng) * (kSide - 400);
            const float height = 4000.0f + unit(rng) * 70000.0f;
            const float sigma = 6.0f + unit(rng) * 14.0f;
            for (int32_t y = std::max(0, int32_t(centre - 5 * sigma)); y < std::min(kSide, int32_t(centre + 5 * sigma)); ++y)
                p[y] += height * std::exp(-0.5f * (y - centre) * (y - centre) / (sigma * sigma));
        }
    }
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < kSide; ++y) {
        uint16_t* row = claim.row(y);
        const float background = 3000.0f + 2000.0f * static_cast<float>(y) / kSide;
        for (int32_t x = 0; x < kSide; ++x) {
            const int lane = x / pitch;
            const int32_t offset = x - lane * pitch - (pitch - laneWidth) / 2;
            float v = background + static_cast<float>(static_cast<int32_t>(rng() % 601) - 300);
            if (offset >= 0 && offset < laneWidth)
                v += profile[static_cast<std::size_t>(lane) * kSide + y];
            row[x] = static_cast<uint16_t>(std::min(65535.0f, std::max(0.0f, v)));
        }
    }
    return image;
}

const RawImage& scan()
{
    static const std::unique_ptr<RawImage> image = makeScan();
    return *image;
}

int64_t pixelCount()
{
    return static_cast<int64_t>(kSide) * kSide;
}

// Best of several plain copies of the scan, in seconds.
double copySeconds()
{
    static const double seconds = [] {
        std::vector<uint16_t> target(static_cast<std::size_t>(pixelCount()));
        RawImageConstClaim claim(scan());
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(target.data(), claim.data(), static_cast<std::size_t>(claim.byteCount()));
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// Times the benchmark loop itself, so the ratio to the copy is a plain number.
class CopyRatio
{
public:
    explicit CopyRatio(benchmark::State& state) : mState(state), mStart(std::chrono::steady_clock::now()) {}
    ~CopyRatio()
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
        const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(mState.iterations(), 1));
        mState.SetItemsProcessed(mState.iterations() * pixelCount());
        mState.counters["x_copy"] = seconds / iterations / copySeconds();
    }

private:
    benchmark::State& mState;
    std::chrono::steady_clock::time_point mStart;
};

void BM_CopyImage(benchmark::State& state)
{
    RawImageConstClaim claim(scan());
    std::vector<uint16_t> target(static_cast<std::size_t>(pixelCount()));
    const CopyRatio ratio(state);
    for (auto _ : state) {
        std::memcpy(target.data(), claim.data(), static_cast<std::size_t>(claim.byteCount()));
        benchmark::ClobberMemory();
    }
}

// The automatic range of the scan with a gamma, rebuilt for every image so
// the table build is counted with its use.
ImageTransformParameters displayParameters()
{
    ImageTransformParameters p = ImageTransform(scan()).parameters();
    p.gamma = 0.7;
    return p;
}

// The argument is the thread limit (0: every core).
void BM_DisplayTableAndApply(benchmark::State& state)
{
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(0)));
    ImageTransform transform(scan().maxValue());
    const ImageTransformParameters p = displayParameters();
    std::vector<uint8_t> display(static_cast<std::size_t>(pixelCount()));
    RawImageConstClaim claim(scan());
    const CopyRatio ratio(state);
    for (auto _ : state) {
        transform.setParameters(p);
        transform.apply(claim.data(), kSide, kSide, display.data(), kSide, kSide);
        benchmark::ClobberMemory();
    }
}

// Display values coloured into 32-bit pixels through a colormap's entries.
void BM_DisplayToRgb(benchmark::State& state)
{
    ImageTransform transform(scan().maxValue());
    const ImageTransformParameters p = displayParameters();
    const ImageColormap colormap = makeStandardColormap(ImageColormapGenerator::Spectrum);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (uint32_t(colormap.red(i)) << 16) | (uint32_t(colormap.green(i)) << 8) | colormap.blue(i);
    // Row by row, as a view paints: the display row stays in cache between
    // the two lookups.
    std::vector<uint8_t> displayRow(static_cast<std::size_t>(kSide));
    std::vector<uint32_t> rgb(static_cast<std::size_t>(pixelCount()));
    RawImageConstClaim claim(scan());
    const CopyRatio ratio(state);
    for (auto _ : state) {
        transform.setParameters(p);
        for (int32_t y = 0; y < kSide; ++y) {
            transform.apply(claim.row(y), kSide, 1, displayRow.data(), kSide, 1);
            const uint8_t* d = displayRow.data();
            uint32_t* out = rgb.data() + static_cast<std::ptrdiff_t>(y) * kSide;
            for (int32_t x = 0; x < kSide; ++x)
                out[x] = palette[d[x]];
        }
        benchmark::ClobberMemory();
    }
}

void BM_Histogram(benchmark::State& state)
{
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(0)));
    PixelDistribution distribution(&scan());
    const CopyRatio ratio(state);
    for (auto _ : state) {
        distribution.compute();
        benchmark::DoNotOptimize(distribution.mean());
    }
}
} // namespace

BENCHMARK(BM_CopyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayTableAndApply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayToRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Histogram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
