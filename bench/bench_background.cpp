// Background estimation at the default radius on a cooled-camera frame and a
// large scan: the two roller balls and rank leveling (filters over the whole
// image) and the floating ball (node grid with its surface). Arguments: width,
// height, thread limit (0: every core).
#include "background/BkgdSubtract.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"

#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace OstrelNative;

namespace {

// A frame with uneven illumination, noise and rows of bands.
std::unique_ptr<RawImage> makeFrame(int32_t width, int32_t height)
{
    auto image = createRawImage(ImageSize{width, height}, 65535);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 40.0);
    RawImageClaim claim(*image);
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* line = claim.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
            double v = 3000.0 - 1500.0 * (dx * dx + dy * dy) + noise(rng);
            const int32_t lane = x % 90, band = y % 70;
            if (lane > 15 && lane < 75 && band < 8)
                v += 9000.0;
            line[x] = static_cast<uint16_t>(std::max(0.0, std::min(65535.0, v)));
        }
    }
    return image;
}

void runMethod(benchmark::State& state, int32_t method)
{
    auto frame = makeFrame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(2)));
    for (auto _ : state) {
        BkgdSubtract subtract(frame.get(), nullptr);
        subtract.method = method;
        subtract.radius = 33;
        subtract.computeSamplePoints(false);
        subtract.buildBackgroundImage();
        benchmark::DoNotOptimize(subtract.backgroundImage.get());
    }
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(frame->pixelCount()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_SlowRollerBall(benchmark::State& state)
{
    runMethod(state, BkgdSubtract::SlowRollerBall);
}

void BM_QuickRollerBall(benchmark::State& state)
{
    runMethod(state, BkgdSubtract::QuickRollerBall);
}

void BM_RankLeveling(benchmark::State& state)
{
    runMethod(state, BkgdSubtract::RankLeveling);
}

void BM_FloatingBall(benchmark::State& state)
{
    runMethod(state, BkgdSubtract::FloatingBall);
}

} // namespace

#define FRAME_THREADS Args({1392, 1040, 1})->Args({1392, 1040, 0})
#define SCAN_THREADS Args({4096, 4096, 1})->Args({4096, 4096, 0})
// The exact ball at 4096 x 4096 takes minutes on one core; the frame shows its rate.
BENCHMARK(BM_SlowRollerBall)->FRAME_THREADS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickRollerBall)->FRAME_THREADS->SCAN_THREADS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankLeveling)->FRAME_THREADS->SCAN_THREADS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatingBall)->FRAME_THREADS->SCAN_THREADS->Unit(benchmark::kMillisecond);
