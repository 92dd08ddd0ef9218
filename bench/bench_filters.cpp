// Image filters on a cooled-camera frame and a large scan: disk minimum,
// maximum, mean and median, Gaussian blur, the square-window median and
// contra-harmonic mean and the k-nearest filter, in pixels per second. The
// last argument is the thread limit (0: every core). Where OpenCV is present
// the same run times its erosion, dilation, disk mean (filter2D with the
// normalised elliptic kernel), median blur and Gaussian blur on one thread and
// on every core, for comparison.
#include "image/ImageFilters.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <random>

#if LUMISTO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace OstrelNative;

namespace {

// Smooth gel-like ramps with noise, so that no filter meets a flat image.
std::unique_ptr<RawImage> makeImage(int width, int height)
{
    auto image = createRawImage(ImageSize{width, height}, 65535);
    RawImageClaim claim(*image);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 400.0);
    for (int y = 0; y < height; ++y) {
        uint16_t* row = claim.row(y);
        for (int x = 0; x < width; ++x) {
            // Integer division makes stripes 60 pixels wide at 8000 and 28000, and the ramp
            // restarts every 500 rows. At x = 130, y = 510 the stripe index is 2, so the level is
            // 8000 + 10 * 10 = 8100 before noise.
            const double v = 8000.0 + 20000.0 * ((x / 60) % 2) + 10.0 * (y % 500) + noise(rng);
            row[x] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
    }
    return image;
}

const RawImage& sharedImage(int width, int height)
{
    static auto frame = makeImage(1392, 1040);
    static auto scan = makeImage(4096, 4096);
    // Only the width selects the image: anything but 1392 returns the 4096 x 4096 scan, whatever
    // the height says.
    return width == 1392 ? *frame : *scan;
}

// The filter is a template argument, so one body serves each member function that takes a single
// int32_t. The benchmark arguments are width, height, radius and thread limit, in that order.
template <std::unique_ptr<RawImage> (ImageFilters::*Filter)(int32_t)>
void BM_Filter(benchmark::State& state)
{
    const RawImage& image = sharedImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int32_t radius = static_cast<int32_t>(state.range(2));
    // Stays in scope until the function returns, so the limit covers every iteration of the loop.
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(3)));
    ImageFilters filters(&image);
    for (auto _ : state) {
        auto result = (filters.*Filter)(radius);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * image.pixelCount());
}

// The same loop for filters that also take a progress indicator; they are given nullptr. Here the
// third argument is passed on as a window size, not a radius.
template <std::unique_ptr<RawImage> (ImageFilters::*Filter)(int32_t, ProgressIndicator*)>
void BM_WindowFilter(benchmark::State& state)
{
    const RawImage& image = sharedImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int32_t size = static_cast<int32_t>(state.range(2));
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(3)));
    ImageFilters filters(&image);
    for (auto _ : state) {
        auto result = (filters.*Filter)(size, nullptr);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * image.pixelCount());
}

// Has its own function because kNearestNeighbour() takes one more number than BM_WindowFilter can
// pass. That number is fixed at 9, while the first comes from the benchmark arguments.
void BM_KNearest(benchmark::State& state)
{
    const RawImage& image = sharedImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(3)));
    ImageFilters filters(&image);
    for (auto _ : state) {
        auto result = filters.kNearestNeighbour(static_cast<int32_t>(state.range(2)), 9, nullptr);
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(state.iterations() * image.pixelCount());
}

#if LUMISTO_HAVE_OPENCV
cv::Mat matOf(const RawImage& image)
{
    RawImageConstClaim claim(image);
    // clone() copies the pixels while the claim is held. Without it the Mat would go on pointing
    // into the image after the claim had ended.
    return cv::Mat(image.height(), image.width(), CV_16UC1, const_cast<uint16_t*>(claim.data())).clone();
}

enum class CvOp { Erode, Dilate, Gaussian, DiskMean, Median };

// Op is a compile-time constant, so the switch inside the timed loop can be resolved by the
// compiler and need not cost a branch per iteration.
template <CvOp Op>
void BM_OpenCV(benchmark::State& state)
{
    // A negative count gives OpenCV its default: every core.
    cv::setNumThreads(state.range(3) == 0 ? -1 : static_cast<int>(state.range(3)));
    const cv::Mat source = matOf(sharedImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    const int radius = static_cast<int>(state.range(2));
    // The side is 2 * radius + 1, always odd, so the disk has a centre pixel: radius 5 gives 11 x
    // 11.
    const cv::Mat disk = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat meanKernel;
    // Turns the 0/1 mask into float weights that add up to 1, so the mean keeps the image level.
    // For radius 1 the mask is a cross of 5 pixels, each weighing 0.2.
    disk.convertTo(meanKernel, CV_32F, 1.0 / cv::countNonZero(disk));
    cv::Mat result;
    for (auto _ : state) {
        switch (Op) {
        case CvOp::Erode: cv::erode(source, result, disk, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); break;
        case CvOp::Dilate: cv::dilate(source, result, disk, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); break;
        case CvOp::Gaussian:
            // Sigma is a third of the radius, so the kernel reaches three sigma to each side:
            // radius 6 gives a 13 x 13 kernel with sigma 2. Dividing by 3.0 keeps the fraction for
            // other radii.
            cv::GaussianBlur(source, result, cv::Size(2 * radius + 1, 2 * radius + 1), radius / 3.0, radius / 3.0,
                             cv::BORDER_REFLECT_101);
            break;
        case CvOp::DiskMean:
            // The depth of -1 keeps the output at 16 bits like the source, and the anchor (-1, -1)
            // means the kernel centre.
            cv::filter2D(source, result, -1, meanKernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
            break;
        case CvOp::Median:
            // The range is the window size here (OpenCV takes 3 or 5 for 16-bit pixels).
            cv::medianBlur(source, result, radius);
            break;
        }
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.total()));
}
#endif

} // namespace

// One thread only, and one thread against every core.
#define SIZES(r) Args({1392, 1040, r, 1})->Args({4096, 4096, r, 1})->Unit(benchmark::kMillisecond)
// Starts without an arrow because it is written after "->" in a registration chain. Each use adds
// four runs: both image sizes, each on one thread and on every core.
#define SIZES_THREADS(r) \
    Args({1392, 1040, r, 1})->Args({1392, 1040, r, 0})->Args({4096, 4096, r, 1})->Args({4096, 4096, r, 0}) \
        ->Unit(benchmark::kMillisecond)

BENCHMARK_TEMPLATE(BM_Filter, &ImageFilters::minimumCircular)->Name("DiskMinimum")->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_Filter, &ImageFilters::maximumCircular)->Name("DiskMaximum")->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_Filter, &ImageFilters::meanCircular)->Name("DiskMean")->SIZES_THREADS(5);
// Six runs in all: radius 5 on both sizes and both thread limits, and radius 15 on both sizes with
// one thread only.
BENCHMARK_TEMPLATE(BM_Filter, &ImageFilters::medianCircular)->Name("DiskMedian")->SIZES_THREADS(5)->SIZES(15);
BENCHMARK_TEMPLATE(BM_Filter, &ImageFilters::gaussianBlur)->Name("GaussianBlur")->SIZES_THREADS(3)->SIZES_THREADS(6);
// 3 and 5 are window sizes, the same ones OpenCV_MedianBlur is given below, so the two can be
// compared run by run.
BENCHMARK_TEMPLATE(BM_WindowFilter, &ImageFilters::median)->Name("SquareMedian")->SIZES_THREADS(3)->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_WindowFilter, &ImageFilters::contraHarmonicMean)->Name("SquareContraHarmonic")->SIZES_THREADS(5);
// Registered on the camera frame only, with one thread and with every core.
BENCHMARK(BM_KNearest)->Name("KNearest")->Args({1392, 1040, 5, 1})->Args({1392, 1040, 5, 0})->Unit(benchmark::kMillisecond);
#if LUMISTO_HAVE_OPENCV
BENCHMARK_TEMPLATE(BM_OpenCV, CvOp::DiskMean)->Name("OpenCV_DiskMean")->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_OpenCV, CvOp::Median)->Name("OpenCV_MedianBlur")->SIZES_THREADS(3)->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_OpenCV, CvOp::Erode)->Name("OpenCV_Erode")->SIZES_THREADS(5);
BENCHMARK_TEMPLATE(BM_OpenCV, CvOp::Dilate)->Name("OpenCV_Dilate")->SIZES_THREADS(5);
// Uses the same radii as GaussianBlur above, 3 and 6; a change to one list needs the same change
// in the other to keep the pairs.
BENCHMARK_TEMPLATE(BM_OpenCV, CvOp::Gaussian)->Name("OpenCV_GaussianBlur")->SIZES_THREADS(3)->SIZES_THREADS(6);
#endif
