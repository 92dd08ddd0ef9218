// The engineering tools' image operations on a cooled-camera frame
// (1392 x 1040) and a large scan (4096 x 4096), in pixels per second: the
// 9 x 9 median the image filters offer, the FFT band-pass (any size, through
// FFTW) and the bicubic 2x resize of the image scaler.
#include "tools/ImageFiltersDialog.h"
#include "tools/ImageScalerDialog.h"

#include "image/ImageFilters.h"
#include "image/RawImage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

// Gel-like ramps with noise, so that no operation meets a flat image.
std::vector<uint16_t> makePixels(int width, int height)
{
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 400.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stripes 60 pixels wide alternate between 8000 and 28000, and a ramp adds 10 per row,
            // starting again every 500 rows. At x = 70, y = 20 the level is 8000 + 20000 + 200 =
            // 28200 before noise.
            const double v = 8000.0 + 20000.0 * ((x / 60) % 2) + 10.0 * (y % 500) + noise(rng);
            // Limits the value before the cast, as a double outside the 16-bit range has no
            // defined conversion.
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
    }
    return pixels;
}

const std::vector<uint16_t>& sharedPixels(int width)
{
    // The first call builds both images, whichever width it asks for.
    static const std::vector<uint16_t> frame = makePixels(1392, 1040);
    static const std::vector<uint16_t> scan = makePixels(4096, 4096);
    // Any width other than 1392 gets the 4096 x 4096 scan, and height isn't checked. Sizes
    // registered below must therefore be one of these two, or the pixels won't match the
    // dimensions passed along with them.
    return width == 1392 ? frame : scan;
}

void BM_Median9x9(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint16_t>& pixels = sharedPixels(width);
    auto image = createRawImage(ImageSize{width, height}, 65535);
    {
        // The inner block ends the write claim before the filter works on the image.
        RawImageClaim claim(*image);
        std::copy(pixels.begin(), pixels.end(), claim.data());
    }
    ImageFilters filters(image.get());
    for (auto _ : state) {
        // The result is a separate image, so each iteration filters the same input and no restore
        // is needed.
        auto result = filters.median(9, nullptr);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}

void BM_FftBandPass(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint16_t>& pixels = sharedPixels(width);
    for (auto _ : state) {
        auto result = ImageFiltersDialog::fftBandPass(pixels.data(), width, height, 65535, 5, 40);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}

void BM_BicubicResize2x(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<uint16_t>& pixels = sharedPixels(width);
    for (auto _ : state) {
        auto result = ImageScalerDialog::resize(pixels.data(), width, height, ImageScalerDialog::Resize, 2 * width,
                                                2 * height, 5);
        benchmark::DoNotOptimize(result.pixels.data());
    }
    // Counts source pixels; the output has four times as many, 2784 x 2080 for the camera frame.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}

} // namespace

// Each pair is width and height, read back as range(0) and range(1).
BENCHMARK(BM_Median9x9)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftBandPass)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BicubicResize2x)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
