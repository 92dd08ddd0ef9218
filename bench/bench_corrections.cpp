// The corrections applied to every acquisition and the work on stored flats,
// on a 1392 x 1040 cooled-camera frame: flat apply, dark subtraction (plain
// and scaled), zoom blend of two flats, 2 x 2 binning and the flat smoothing
// of the hood calibration, in pixels per second. Where OpenCV is present the
// nearest OpenCV operation runs beside each on one thread (cv::divide,
// cv::subtract, cv::addWeighted, cv::resize with INTER_AREA, erode/dilate with
// an elliptic kernel and a disk mean through filter2D).
#include "calibration/FlatFieldBlend.h"
#include "corrections/DarkCurrentImage.h"
#include "corrections/FlatFieldImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#if LUMISTO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace OstrelNative;

namespace {

constexpr int kWidth = 1392;
constexpr int kHeight = 1040;
// Full scale of 12-bit data. The generators below stay under it: flats are clamped to 4094, frame
// values reach 3600 and dark values 140.
constexpr uint16_t kMax = 4095;

// A radial fall-off with noise: what a flat of the hood looks like.
template <class Image>
std::unique_ptr<Image> makeFlat(uint32_t seed, double centre)
{
    auto image = std::make_unique<Image>(ImageSize{kWidth, kHeight}, kMax);
    // The claim refers to the image itself, not to the unique_ptr. Returning moves only the
    // pointer, so the image is still alive and in place when the claim ends.
    RawImageClaim claim(*image);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (int y = 0; y < kHeight; ++y) {
        uint16_t* row = claim.row(y);
        for (int x = 0; x < kWidth; ++x) {
            // Distance from the centre in units of 900 pixels. A corner lies about 869 pixels out,
            // so r is about 0.965 and the level falls to about 0.63 of the centre: 3000 becomes
            // about 1882.
            const double r = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0) / 900.0;
            // Clamping comes before the cast because converting a negative double to an unsigned
            // type is undefined. The lower bound of 1 also keeps zeros out of the flat, which is
            // used as a divisor.
            row[x] = static_cast<uint16_t>(std::clamp(centre * (1.0 - 0.4 * r * r) + noise(rng), 1.0, 4094.0));
        }
    }
    return image;
}

std::unique_ptr<RawImage> makeFrame()
{
    auto image = std::make_unique<RawImage>(ImageSize{kWidth, kHeight}, kMax);
    RawImageClaim claim(*image);
    std::mt19937 rng(11);
    // The range starts below the dark's 90 to 140, so subtraction also meets pixels that would go
    // negative, such as 80 - 140 = -60.
    std::uniform_int_distribution<int> value(80, 3600);
    for (int64_t i = 0; i < image->pixelCount(); ++i)
        claim.data()[i] = static_cast<uint16_t>(value(rng));
    return image;
}

const FlatFieldImage& lowerFlat()
{
    // Built at the first call and kept until the program ends, so all benchmarks share the same
    // pixels. It is handed out as const; an operation that works in place needs its own copy.
    static auto flat = makeFlat<FlatFieldImage>(3, 3000);
    return *flat;
}

const FlatFieldImage& upperFlat()
{
    // Another seed and a centre 400 lower than the first flat's, so a blend mixes two images that
    // differ in both level and noise.
    static auto flat = makeFlat<FlatFieldImage>(5, 2600);
    return *flat;
}

const DarkCurrentReferenceImage& dark()
{
    static auto image = [] {
        auto d = std::make_unique<DarkCurrentReferenceImage>(10000, ImageSize{kWidth, kHeight}, kMax);
        RawImageClaim claim(*d);
        std::mt19937 rng(13);
        std::uniform_int_distribution<int> value(90, 140);
        for (int64_t i = 0; i < d->pixelCount(); ++i)
            claim.data()[i] = static_cast<uint16_t>(value(rng));
        return d;
    }();
    return *image;
}

const RawImage& frame()
{
    static auto image = makeFrame();
    return *image;
}

void restore(RawImage& target, const RawImage& source)
{
    RawImageClaim to(target);
    RawImageConstClaim from(source);
    // The factor 2 is the size of a 16-bit pixel: 1,447,680 pixels make 2,895,360 bytes. The count
    // comes from the source alone, so the target must hold at least as many pixels and must not be
    // the same image.
    std::memcpy(to.data(), from.data(), static_cast<std::size_t>(source.pixelCount()) * 2);
}

constexpr int64_t kPixels = static_cast<int64_t>(kWidth) * kHeight;

// The in-place corrections restore their input outside the timed part.
void BM_FlatApply(benchmark::State& state)
{
    auto image = std::make_unique<RawImage>(frame(), true);
    for (auto _ : state) {
        state.PauseTiming();
        // apply() changes the image in place. Without this copy, every iteration after the first
        // would correct an image that had already been corrected.
        restore(*image, frame());
        state.ResumeTiming();
        lowerFlat().apply(*image, 100, 0);
        // Makes the compiler treat the written pixels as observed, so it can't drop the stores as
        // unused work.
        benchmark::ClobberMemory();
    }
    // Items are pixels, so the reported item rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DarkSubtract(benchmark::State& state)
{
    auto image = std::make_unique<RawImage>(frame(), true);
    for (auto _ : state) {
        state.PauseTiming();
        restore(*image, frame());
        state.ResumeTiming();
        dark().subtract(*image);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DarkSubtractScaled(benchmark::State& state)
{
    auto image = std::make_unique<RawImage>(frame(), true);
    for (auto _ : state) {
        state.PauseTiming();
        restore(*image, frame());
        state.ResumeTiming();
        // 2500 against the 10000 given to the dark's constructor is a ratio of 0.25, the weight
        // BM_CvSubtractScaled gives its dark.
        dark().subtract(*image, 2500);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_ZoomBlend(benchmark::State& state)
{
    // Worked out once, outside the loop. BM_CvAddWeighted takes its weight from the same call with
    // 43.0, so a change here has to be made there too.
    const FlatZoomStep step = flatZoomStep(43.0);
    for (auto _ : state) {
        auto result = blendFlats(lowerFlat(), upperFlat(), step.weight);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Binning2x2(benchmark::State& state)
{
    for (auto _ : state) {
        auto result = binFlat(lowerFlat(), 2);
        benchmark::DoNotOptimize(result.get());
    }
    // Counts the input pixels, not the 696 x 520 that come out. BM_CvResizeArea counts the same
    // way, which keeps the two rates comparable.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_FlatSmoothWithOpening(benchmark::State& state)
{
    // Smoothing overwrites its own image, so it runs on a separate flat of the same size that
    // restore() refills before each timed call.
    FlatFieldImage flat(lowerFlat().size(), kMax);
    for (auto _ : state) {
        state.PauseTiming();
        restore(flat, lowerFlat());
        state.ResumeTiming();
        flat.smoothWithOpening();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK(BM_FlatApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DarkSubtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DarkSubtractScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Binning2x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatSmoothWithOpening)->Unit(benchmark::kMillisecond);

#if LUMISTO_HAVE_OPENCV
cv::Mat matOf(const RawImage& image)
{
    RawImageConstClaim claim(image);
    // The Mat first only wraps the claimed pixels; clone() then makes a deep copy while the claim
    // is still held, so the returned Mat owns its data. The const_cast is there because the
    // constructor takes a non-const pointer; the pixels are only read.
    return cv::Mat(image.height(), image.width(), CV_16UC1, const_cast<uint16_t*>(claim.data())).clone();
}

void BM_CvDivide(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat image = matOf(frame());
    const cv::Mat flat = matOf(lowerFlat());
    const double mean = lowerFlat().correctionMean();
    // Declared outside the loop so that OpenCV allocates it in the first iteration and reuses it
    // while size and type stay the same.
    cv::Mat result;
    for (auto _ : state) {
        // Computes image * mean / flat per pixel, rounded and saturated to 16 bits. Where the flat
        // equals the mean the pixel is unchanged; where it is half the mean, 1000 becomes 2000.
        cv::divide(image, flat, result, mean);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CvSubtract(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat image = matOf(frame());
    const cv::Mat d = matOf(dark());
    cv::Mat result;
    for (auto _ : state) {
        // Saturates at zero: 80 - 140 gives 0 instead of wrapping round to 65476. The inputs are
        // left untouched, so nothing needs restoring between iterations.
        cv::subtract(image, d, result);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CvSubtractScaled(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat image = matOf(frame());
    const cv::Mat d = matOf(dark());
    cv::Mat result;
    for (auto _ : state) {
        cv::addWeighted(image, 1.0, d, -0.25, 0.0, result);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CvAddWeighted(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat lower = matOf(lowerFlat());
    const cv::Mat upper = matOf(upperFlat());
    const double w = flatZoomStep(43.0).weight;
    cv::Mat result;
    for (auto _ : state) {
        // The weights add up to 1, so pixels that are equal in both flats keep their value.
        cv::addWeighted(lower, 1.0 - w, upper, w, 0.0, result);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CvResizeArea(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat flat = matOf(lowerFlat());
    cv::Mat result;
    for (auto _ : state) {
        // At a factor of exactly 2, INTER_AREA averages each 2 x 2 block: 2990, 3010, 3000 and
        // 3004 give 3001. Both sides are even, so no row or column is left over.
        cv::resize(flat, result, cv::Size(kWidth / 2, kHeight / 2), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_CvOpeningAndDiskMean(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat flat = matOf(lowerFlat());
    // A size of 7 is 2 * 3 + 1, a disk of radius 3; the 15 below gives radius 7 in the same way.
    const cv::Mat disk3 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    cv::Mat disk7;
    cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(15, 15)).convertTo(disk7, CV_32F);
    // Scales the weights to a sum of 1 so the mean keeps the image level. The conversion to float
    // has to come first, since such fractions would round to 0 in the 8-bit mask.
    disk7 /= cv::sum(disk7)[0];
    cv::Mat eroded, opened, result;
    for (auto _ : state) {
        // Erosion followed by dilation with the same disk is an opening, which removes bright
        // details smaller than the disk. The reverse order would be a closing and fill dark ones
        // instead.
        cv::erode(flat, eroded, disk3, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(eroded, opened, disk3, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::filter2D(opened, result, -1, disk7, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK(BM_CvDivide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSubtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSubtractScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvAddWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvResizeArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvOpeningAndDiskMean)->Unit(benchmark::kMillisecond);
#endif

} // namespace
