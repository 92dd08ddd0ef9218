// Each analysis operation on one thread and on every core, timed in the same
// loop, on an idle machine (argument 0) and on a busy one (argument 1: a
// background load of one spinning thread per core runs while it is timed).
// Counters: "one_ms" and "all_ms" are the medians of the two, "all_over_one"
// their ratio (all cores must never be slower than one: at most 1), "quiet"
// the share of all-core runs that found the machine quiet (light passes
// shared, longer spins), "load1" the system's one-minute load average at the
// end. The reported time is the all-core run's.
#include "background/BkgdSubtract.h"
#include "bands/BandDetector.h"
#include "detection/LaneDetector.h"
#include "image/ImageFilters.h"
#include "image/ImageTools.h"
#include "image/ImageTransform.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/ParallelRows.h"

#include "BenchGels.h"
#include "SyntheticGel.h"
#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace OstrelNative;

namespace {

using Clock = std::chrono::steady_clock;

// As many threads as the machine has cores, each spinning until the end.
class BackgroundLoad
{
public:
    // When off, no thread is started and the destructor has nothing to join, so callers can create
    // the object in either case.
    explicit BackgroundLoad(bool on)
    {
        if (!on)
            return;
        // hardware_concurrency() may return 0 when the count is unknown; at least one thread then
        // still spins.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            mThreads.emplace_back([this] {
                uint64_t x = 1;
                // Relaxed order is enough, as the flag passes no other data between threads. The
                // unsigned product wraps round by definition, and handing x to DoNotOptimize
                // afterwards keeps the compiler from dropping the arithmetic.
                while (!mStop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ull + 1442695040888963407ull;
                benchmark::DoNotOptimize(x);
            });
        }
    }
    ~BackgroundLoad()
    {
        // The flag must be set before the joins, or they would wait for ever. The joins are needed
        // too: destroying a std::thread that is still joinable ends the program.
        mStop = true;
        for (std::thread& t : mThreads)
            t.join();
    }
    // The threads hold this object's address to read mStop, so it must stay where it was built.
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the mean of
// the middle two: 1, 2, 4, 9 gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The limit is in force before the clock starts and is lifted only after the elapsed time has been
// taken, so neither change is timed. A limit of 0 means every core.
double millisecondsOf(const std::function<void()>& operation, int32_t threads)
{
    const LumistoTest::ThreadLimitScope limit(threads);
    const auto start = Clock::now();
    operation();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void compare(benchmark::State& state, const std::function<void()>& operation)
{
    // Once each before timing: first-touch memory and the helper threads.
    millisecondsOf(operation, 1);
    millisecondsOf(operation, 0);
    // Started after the two warm-up runs and stopped when the function returns, so it also spins
    // while the load average is read below.
    const BackgroundLoad load(state.range(0) != 0);
    std::vector<double> one, all;
    int quietRuns = 0;
    for (auto _ : state) {
        // The two runs alternate within one iteration, so a slow change in the machine's speed or
        // load touches both medians alike.
        one.push_back(millisecondsOf(operation, 1));
        // Asked just before the all-core run, outside both timed spans.
        quietRuns += machineIsQuiet() ? 1 : 0;
        all.push_back(millisecondsOf(operation, 0));
        // Google Benchmark expects seconds here. Only the all-core run is passed on, so the
        // one-thread run does not count in the reported time.
        state.SetIterationTime(all.back() / 1000.0);
    }
    const double oneMedian = median(one), allMedian = median(all);
    state.counters["one_ms"] = oneMedian;
    state.counters["all_ms"] = allMedian;
    // With medians of 40 ms on one thread and 10 ms on all cores this is 0.25. A zero median would
    // make the division meaningless and gives 0.
    state.counters["all_over_one"] = oneMedian > 0 ? allMedian / oneMedian : 0.0;
    state.counters["quiet"] = all.empty() ? 0.0 : static_cast<double>(quietRuns) / all.size();
    double load1 = 0.0;
    // getloadavg() returns how many averages it filled in, or -1; on failure the counter is left
    // out instead of showing a false 0.
    if (getloadavg(&load1, 1) == 1)
        state.counters["load1"] = load1;
}

// Smooth gel-like ramps with noise, so that no filter meets a flat image.
std::unique_ptr<RawImage> makeImage(int32_t width, int32_t height)
{
    auto image = createRawImage(ImageSize{width, height}, 65535);
    RawImageClaim claim(*image);
    // The fixed seed gives the same pixels in each run of the program, so timings can be compared.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 400.0);
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* row = claim.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
            // The ramp falls from 3000 at the centre to 2250 at the corners. The 20000 is added
            // where x / 60 is odd (x from 60 to 119, 180 to 239 and so on) and in the first 8 of
            // every 70 rows.
            double v = 3000.0 - 1500.0 * (dx * dx + dy * dy) + 20000.0 * ((x / 60) % 2) * (y % 70 < 8) + noise(rng);
            // Clamped before the cast, because converting a double outside the range of uint16_t
            // is undefined.
            row[x] = static_cast<uint16_t>(std::max(0.0, std::min(65535.0, v)));
        }
    }
    return image;
}

// The first call builds both images, whichever is asked for. The benchmarks fetch theirs before
// calling compare(), so this is not timed. The images are shared, so an operation must not change
// them.
const RawImage& image(bool large)
{
    static const auto frame = makeImage(1392, 1040);
    static const auto scan = makeImage(4096, 4096);
    return large ? *scan : *frame;
}

void BM_Gaussian(benchmark::State& state, bool large)
{
    ImageFilters filters(&image(large));
    // The returned image is a temporary, so freeing it is timed along with the filter.
    compare(state, [&] { benchmark::DoNotOptimize(filters.gaussianBlur(6).get()); });
}

void BM_DiskMinimum(benchmark::State& state, bool large)
{
    ImageFilters filters(&image(large));
    compare(state, [&] { benchmark::DoNotOptimize(filters.minimumCircular(5).get()); });
}

void BM_DiskMedian(benchmark::State& state, bool large)
{
    ImageFilters filters(&image(large));
    compare(state, [&] { benchmark::DoNotOptimize(filters.medianCircular(5).get()); });
}

void BM_SquareMedian(benchmark::State& state, bool large)
{
    ImageFilters filters(&image(large));
    compare(state, [&] { benchmark::DoNotOptimize(filters.median(5, nullptr).get()); });
}

void BM_Background(benchmark::State& state, bool large, int32_t method)
{
    // The subtraction gets a private copy, which keeps the shared image out of its reach. The copy
    // is made once, before any timing.
    auto copy = std::make_unique<RawImage>(image(large), true);
    compare(state, [&] {
        // A new object for each run, so no background from the run before can be reused. Method
        // and radius are set before the two steps that compute with them.
        BkgdSubtract subtract(copy.get(), nullptr);
        subtract.method = method;
        subtract.radius = 33;
        subtract.computeSamplePoints(false);
        subtract.buildBackgroundImage();
        benchmark::DoNotOptimize(subtract.backgroundImage.get());
    });
}

void BM_Histogram(benchmark::State& state, bool large)
{
    PixelDistribution distribution(&image(large));
    compare(state, [&] {
        distribution.compute();
        benchmark::DoNotOptimize(distribution.mean());
    });
}

void BM_DisplayApply(benchmark::State& state, bool large)
{
    const RawImage& source = image(large);
    ImageTransform transform(source);
    std::vector<uint8_t> display(static_cast<std::size_t>(source.pixelCount()));
    RawImageConstClaim claim(source);
    compare(state, [&] {
        // Setting the parameters it already has is part of the timed run, while building the
        // transform is not; BM_FirstDisplay times the construction instead.
        transform.setParameters(transform.parameters());
        transform.apply(claim.data(), source.width(), source.height(), display.data(), source.width(),
                        source.height());
        // Makes the compiler treat the display bytes as read, so that writing them cannot be
        // optimised away.
        benchmark::ClobberMemory();
    });
}

void BM_Rotate(benchmark::State& state, bool large)
{
    const RawImage& source = image(large);
    compare(state, [&] {
        float size[2];
        // The cast only satisfies the pointer type: the pixels are the shared image, so rotate()
        // has to leave them as they are. The angle is 5 degrees in radians, about 0.087.
        auto turned = ImageTools(const_cast<RawImage*>(&source))
                          .rotate(5.0 * 3.14159265358979 / 180.0, source.width() * 0.1f, source.height() * 0.1f, size);
        benchmark::DoNotOptimize(turned.get());
    });
}

void BM_DetectBands(benchmark::State& state, bool large)
{
    const LumistoTest::SyntheticGel gel =
        LumistoTest::makeSyntheticGel(large ? LumistoBench::scanGelOptions() : LumistoBench::cameraGelOptions());
    // Making the gel and finding its lanes happen once, ahead of timing; only the band detection
    // is compared.
    const LaneFrame found = LumistoBench::detectLanesByBands(*gel.image);
    compare(state, [&] {
        // Each run starts from a fresh copy of the found lanes, so bands do not pile up from run
        // to run. The copying is timed too.
        LaneFrame frame(found);
        BandDetector detector(*gel.image, &frame);
        // Each index k stands for one lane, so calls with different indices write to different
        // lanes. The work goes through the detector passed in, not the outer one.
        detector.detectEach(static_cast<int32_t>(frame.lanes().size()), nullptr, [&](BandDetector& own, int32_t k) {
            own.detectBands(*frame.lanes()[static_cast<std::size_t>(k)], true, false);
        });
        benchmark::DoNotOptimize(frame.lanes().size());
    });
}

// The first display of a scan once its pixels are read: the automatic range
// (from the histogram) and the display table applied to every pixel.
void BM_FirstDisplay(benchmark::State& state, bool large)
{
    const RawImage& source = image(large);
    std::vector<uint8_t> display(static_cast<std::size_t>(source.pixelCount()));
    RawImageConstClaim claim(source);
    compare(state, [&] {
        // Built inside the timed run, so the automatic range is worked out anew each time and not
        // carried over.
        ImageTransform transform(source);
        transform.apply(claim.data(), source.width(), source.height(), display.data(), source.width(),
                        source.height());
        benchmark::ClobberMemory();
    });
}

} // namespace

// UseManualTime makes the time set in compare() the reported one. The iteration count is fixed, so
// n is also the number of run pairs behind each median; slower operations get a smaller n.
#define IDLE_AND_BUSY(n) Arg(0)->Arg(1)->ArgName("busy")->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond)

// The name after the function only labels the result; the flag after it picks the image, so the
// two must agree: false for frame, true for scan.
BENCHMARK_CAPTURE(BM_Gaussian, frame, false)->IDLE_AND_BUSY(30);
BENCHMARK_CAPTURE(BM_Gaussian, scan, true)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_DiskMinimum, frame, false)->IDLE_AND_BUSY(30);
BENCHMARK_CAPTURE(BM_DiskMinimum, scan, true)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_DiskMedian, frame, false)->IDLE_AND_BUSY(5);
BENCHMARK_CAPTURE(BM_SquareMedian, frame, false)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_Background, quick_roller_ball_frame, false, BkgdSubtract::QuickRollerBall)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_Background, quick_roller_ball_scan, true, BkgdSubtract::QuickRollerBall)->IDLE_AND_BUSY(5);
BENCHMARK_CAPTURE(BM_Background, rank_leveling_frame, false, BkgdSubtract::RankLeveling)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_Background, floating_ball_frame, false, BkgdSubtract::FloatingBall)->IDLE_AND_BUSY(5);
BENCHMARK_CAPTURE(BM_Histogram, frame, false)->IDLE_AND_BUSY(30);
BENCHMARK_CAPTURE(BM_Histogram, scan, true)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_DisplayApply, frame, false)->IDLE_AND_BUSY(30);
BENCHMARK_CAPTURE(BM_DisplayApply, scan, true)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_Rotate, frame, false)->IDLE_AND_BUSY(10);
BENCHMARK_CAPTURE(BM_DetectBands, frame, false)->IDLE_AND_BUSY(10);
// With three iterations the median is simply the middle run, so one outlier does not move it far.
BENCHMARK_CAPTURE(BM_DetectBands, scan, true)->IDLE_AND_BUSY(3);
BENCHMARK_CAPTURE(BM_FirstDisplay, frame, false)->IDLE_AND_BUSY(30);
BENCHMARK_CAPTURE(BM_FirstDisplay, scan, true)->IDLE_AND_BUSY(10);
