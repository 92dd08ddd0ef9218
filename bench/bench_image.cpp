// Whole-image passes over a cooled-camera frame and a large scan.
#include "image/RawImage.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace OstrelNative;

namespace {
std::unique_ptr<RawImage> makeImage(int w, int h)
{
    auto image = createRawImage(ImageSize{w, h}, 65535);
    RawImageClaim claim(*image);
    std::mt19937 rng(7);
    uint16_t* p = claim.data();
    for (int64_t i = 0; i < claim.pixelCount(); ++i)
        p[i] = static_cast<uint16_t>(rng());
    return image;
}

void BM_MinMax(benchmark::State& state)
{
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        uint16_t lo, hi;
        image->minMax(lo, hi);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}

void BM_Mean(benchmark::State& state)
{
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(image->mean());
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}
} // namespace

BENCHMARK(BM_MinMax)->Args({1392, 1040})->Args({4096, 4096});
BENCHMARK(BM_Mean)->Args({1392, 1040})->Args({4096, 4096});
