// Lane detection by lane edges beside detection by band objects, on a
// cooled-camera frame (1392 x 1040) and a large scan (4096 x 4096) of
// synthetic gels: time per call and pixels per second.
#include "image/RawImage.h"
#include "detection/LaneDetector.h"
#include "model/LaneFrame.h"

#include "SyntheticGel.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

using namespace OstrelNative;

namespace {

// One gel per size, made once: lanes about 4 % of the width wide.
const RawImage& gelOfSize(int32_t width, int32_t height)
{
    // Shared by both methods, so they are timed on the same picture. A std::map keeps its elements
    // in place when others are added, so a reference returned earlier stays valid.
    static std::map<std::pair<int32_t, int32_t>, LumistoTest::SyntheticGel> gels;
    const auto key = std::make_pair(width, height);
    auto it = gels.find(key);
    if (it == gels.end()) {
        LumistoTest::SyntheticGelOptions o;
        o.width = width;
        o.height = height;
        o.laneCount = 12;
        // Lane width and spacing grow with the image: at 1392 pixels they are about 63 and 97, so
        // 12 lanes take about 1169 pixels and fit.
        o.laneWidth = 0.045f * width;
        o.laneSpacing = 0.07f * width;
        o.bandsPerLane = 8;
        o.bandSigma = 0.004f * height;
        o.seed = 11;
        it = gels.emplace(key, LumistoTest::makeSyntheticGel(o)).first;
    }
    return *it->second.image;
}

// Timed body of both benchmarks, which differ just in the method passed. The gel is fetched before
// the loop, so making it is not timed.
void detect(benchmark::State& state, int32_t method)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    const RawImage& image = gelOfSize(width, height);
    const LaneDetector detector;
    std::size_t lanes = 0;
    for (auto _ : state) {
        const LaneFrame frame = detector.detectLanes(image, false, false, 0.1f * width, 0.1f * height, 60, method,
                                                     false, nullptr);
        lanes = frame.lanes().size();
        benchmark::DoNotOptimize(lanes);
    }
    // The count from the last round. The gel is drawn with 12 lanes, so another number here means
    // the time belongs to a different result.
    state.counters["lanes"] = static_cast<double>(lanes);
    // The counter holds the pixels of one call; the flag multiplies it by the iterations and
    // divides by the time. The next counter inverts that rate: 1.45 megapixels in 14.5 ms are 100
    // megapixels per second, shown as 0.01 seconds per megapixel.
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s/megapixel"] = benchmark::Counter(static_cast<double>(width) * height / 1e6,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void BM_DetectLanesByBoundaries(benchmark::State& state)
{
    detect(state, LaneDetector::LaneBoundaries);
}

void BM_DetectLanesByBandObjects(benchmark::State& state)
{
    detect(state, LaneDetector::BandObjects);
}

} // namespace

BENCHMARK(BM_DetectLanesByBoundaries)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectLanesByBandObjects)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
