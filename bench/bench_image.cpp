// Whole-image passes over a cooled-camera frame and a large scan, and the
// first-touch cost of a fresh image: the same fill into a new image (huge-page
// memory), into a plain new[] block (how images were allocated before), and
// into an image that is reused (the fill alone).
#include "image/ImageTools.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"
#include "system/PixelMemory.h"

#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#if LUMISTO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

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
// Writes every pixel, as a filter writing its result does.
void fillPixels(uint16_t* p, int64_t count)
{
    std::fill(p, p + count, static_cast<uint16_t>(0x1234));
    benchmark::ClobberMemory();
}

// Makes an image of the benchmark's size and writes every pixel of it.
void makeAndFillImage(const ImageSize& size)
{
    auto image = createRawImage(size, 65535);
    RawImageClaim claim(*image);
    fillPixels(claim.data(), claim.pixelCount());
    benchmark::DoNotOptimize(claim.data());
}

// A new image whose memory comes fresh from the system: the kept blocks are
// given back between iterations (outside the timing), so every round pays the
// page faults, on huge pages where the kernel grants them.
void BM_FreshImageFirstTouch(benchmark::State& state)
{
    const ImageSize size{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
    for (auto _ : state) {
        makeAndFillImage(size);
        state.PauseTiming();
        releaseKeptPixelMemory();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size.width) * size.height * 2);
}

// A new image of a size just released, as in a chain of filters: its block is
// taken back from the kept ones, already mapped.
void BM_KeptImageFirstTouch(benchmark::State& state)
{
    const ImageSize size{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
    for (auto _ : state)
        makeAndFillImage(size);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size.width) * size.height * 2);
}

void BM_PlainNewFirstTouch(benchmark::State& state)
{
    const int64_t count = state.range(0) * state.range(1);
    for (auto _ : state) {
        std::unique_ptr<uint16_t[]> values(new uint16_t[static_cast<std::size_t>(count)]);
        fillPixels(values.get(), count);
        benchmark::DoNotOptimize(values.get());
    }
    state.SetBytesProcessed(state.iterations() * count * 2);
}

void BM_ReusedImageFill(benchmark::State& state)
{
    auto image = createRawImage(ImageSize{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))},
                                65535);
    RawImageClaim claim(*image);
    for (auto _ : state) {
        fillPixels(claim.data(), claim.pixelCount());
        benchmark::DoNotOptimize(claim.data());
    }
    state.SetBytesProcessed(state.iterations() * claim.byteCount());
}

// Rotation by 5 degrees with bilinear sampling; the last argument is the
// thread limit (0: every core). OpenCV's warpAffine beside it.
void BM_Rotate(benchmark::State& state)
{
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(2)));
    float size[2];
    for (auto _ : state) {
        auto turned = ImageTools(image.get()).rotate(5.0 * 3.14159265358979 / 180.0, image->width() * 0.1f,
                                                      image->height() * 0.1f, size);
        benchmark::DoNotOptimize(turned.get());
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}

#if LUMISTO_HAVE_OPENCV
void BM_OpenCV_WarpAffine(benchmark::State& state)
{
    cv::setNumThreads(state.range(2) == 0 ? -1 : static_cast<int>(state.range(2)));
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    RawImageConstClaim claim(*image);
    const cv::Mat source(image->height(), image->width(), CV_16UC1, const_cast<uint16_t*>(claim.data()));
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(image->width() / 2.0f, image->height() / 2.0f), 5.0, 1.0);
    cv::Mat result;
    for (auto _ : state) {
        cv::warpAffine(source, result, turn, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}
#endif
} // namespace

#define ROTATE_SIZES \
    Args({1392, 1040, 1})->Args({1392, 1040, 0})->Args({4096, 4096, 1})->Args({4096, 4096, 0}) \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Rotate)->ROTATE_SIZES;
#if LUMISTO_HAVE_OPENCV
BENCHMARK(BM_OpenCV_WarpAffine)->ROTATE_SIZES;
#endif
#define FIRST_TOUCH_SIZES Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FreshImageFirstTouch)->FIRST_TOUCH_SIZES;
BENCHMARK(BM_KeptImageFirstTouch)->FIRST_TOUCH_SIZES;
BENCHMARK(BM_PlainNewFirstTouch)->FIRST_TOUCH_SIZES;
BENCHMARK(BM_ReusedImageFill)->FIRST_TOUCH_SIZES;
BENCHMARK(BM_MinMax)->Args({1392, 1040})->Args({4096, 4096});
BENCHMARK(BM_Mean)->Args({1392, 1040})->Args({4096, 4096});
