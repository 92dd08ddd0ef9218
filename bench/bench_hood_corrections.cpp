// The corrections of one hood acquisition on a 1392 x 1040 frame, in pixels
// per second: the dark reference scaled to the exposure or the bias, the flat
// blended for the current zoom and applied, the 14-bit data scaled to 16 bits
// with the half turn, and one step of a signal accumulation series. Each must
// stay far under the shortest exposure (100 ms).
#include "imagers/TolvarImager.h"

#include "calibration/FlatFieldBlend.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/FlatFieldImage.h"
#include "image/ImageTools.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

constexpr int kWidth = 1392;
constexpr int kHeight = 1040;
// Equals 2^14 - 1, the top of the 14-bit range. The frames are made with this maximum, and
// makeFrame keeps its values at 16000 or lower so that none exceeds it.
constexpr uint16_t kMax = 16383;

// Holds the write claim until it returns, so the pixels are free again before a correction runs. A
// fixed seed gives the same values on every run, and both low and high can occur. It is a template
// because frames, the dark reference and flats are all filled through it.
template <typename Image>
void fill(Image& image, uint32_t seed, int low, int high)
{
    RawImageClaim claim(image);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(low, high);
    for (int64_t i = 0; i < image.pixelCount(); ++i)
        claim.data()[i] = static_cast<uint16_t>(value(rng));
}

std::unique_ptr<RawImage> makeFrame(uint32_t seed)
{
    auto image = std::make_unique<RawImage>(ImageSize{kWidth, kHeight}, kMax);
    fill(*image, seed, 80, 16000);
    return image;
}

void BM_HoodDarkSubtraction(benchmark::State& state)
{
    // Built with 20000 but subtracted with 1500 below, so the two values differ and the reference
    // has to be scaled.
    DarkCurrentReferenceImage dark(20000, ImageSize{kWidth, kHeight}, kMax);
    fill(dark, 3, 90, 140);
    const auto source = makeFrame(11);
    for (auto _ : state) {
        state.PauseTiming();
        // The subtraction changes the frame in place, so each round needs its own copy; otherwise
        // the second round would work on pixels already corrected. The copying is kept out of the
        // timing, but the frame's release at the end of the round is counted.
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        dark.subtract(*frame, 1500);
        benchmark::DoNotOptimize(frame.get());
    }
    // The 64-bit iteration count comes first, so the whole product is computed in 64 bits. One
    // round counts 1392 * 1040 = 1,447,680 pixels.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HoodBiasSubtraction(benchmark::State& state)
{
    TolvarImager imager(nullptr, false);
    const auto source = makeFrame(12);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        imager.subtractBias(*frame, 1);
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HoodFlatAtZoom(benchmark::State& state)
{
    FlatFieldImage lower(ImageSize{kWidth, kHeight}, 65535);
    FlatFieldImage upper(ImageSize{kWidth, kHeight}, 65535);
    fill(lower, 5, 30000, 34000);
    fill(upper, 6, 30000, 34000);
    const auto source = makeFrame(13);
    // Worked out once before the loop. Just the weight is used, as the two flats to blend are
    // fixed here.
    const FlatZoomStep step = flatZoomStep(37.5);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        // The blend returns a new image each round, so making and releasing it is part of the
        // measured time.
        std::unique_ptr<FlatFieldImage> flat = blendFlats(lower, upper, step.weight);
        // The flats were made with a maximum of 65535, the frame with 16383; the blended flat
        // takes over the frame's maximum before it is applied.
        flat->setMaxValue(frame->maxValue());
        flat->apply(*frame, 20, 0);
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HoodScaleAndRotate(benchmark::State& state)
{
    const auto source = makeFrame(14);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        TolvarImager::scaleTo16Bits(*frame);
        ImageTools(frame.get()).rotate180();
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HoodAccumulationStep(benchmark::State& state)
{
    const auto source = makeFrame(15);
    // Lives outside the loop, so each round adds to what earlier rounds left. The first call gets
    // an empty vector and count 1, the next one count 2.
    std::vector<uint32_t> accumulator;
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        TolvarImager::accumulateExposure(accumulator, *frame, ++count, 100);
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_HoodDarkSubtraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoodBiasSubtraction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoodFlatAtZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoodScaleAndRotate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoodAccumulationStep)->Unit(benchmark::kMillisecond);
