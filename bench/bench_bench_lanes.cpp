// The lane-and-band bench's two lane methods of its own making: the
// correlation lane finder (positions only and followed down the gel) and the
// lane-edge method with the bench's default settings, on a cooled-camera
// frame (1392 x 1040) and a large scan (4096 x 4096) of synthetic gels.
#include "bench/BoundaryLaneMethod.h"
#include "bench/CImageLaneFinder.h"
#include "bench/CImageLaneFinderResults.h"

#include "image/RawImage.h"

#include "BenchGels.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace OstrelNative;

namespace {

const RawImage& gel(int64_t which)
{
    static const LumistoTest::SyntheticGel camera = LumistoTest::makeSyntheticGel(LumistoBench::cameraGelOptions());
    static const LumistoTest::SyntheticGel scan = LumistoTest::makeSyntheticGel(LumistoBench::scanGelOptions());
    return which == 0 ? *camera.image : *scan.image;
}

void setRate(benchmark::State& state, const RawImage& image)
{
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(image.width()) * image.height(),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CorrelationLaneFinder(benchmark::State& state)
{
    const RawImage& image = gel(state.range(0));
    const int32_t follow = static_cast<int32_t>(state.range(1));
    RawImageConstClaim claim(image);
    const CImageLaneFinder finder(claim.data(), static_cast<uint32_t>(image.height()),
                                  static_cast<uint32_t>(image.width()));
    int lanes = 0;
    for (auto _ : state) {
        CImageLaneFinderResults* results = nullptr;
        const bool found = finder.mFindLanes(&results, 0.75, 20.0, 7, follow);
        lanes = found ? results->laneCount() : 0;
        delete results;
        benchmark::DoNotOptimize(lanes);
    }
    state.counters["lanes"] = lanes;
    setRate(state, image);
}
BENCHMARK(BM_CorrelationLaneFinder)
    ->ArgNames({"scan", "follow"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The bench's defaults: lane peaks 7, 12, 1000, 6, 5; object peaks 7, 5,
// 1000, 5, 5; no iterating; every clean-up step; simple refinement; quadratic sides.
BoundaryLaneSettings benchDefaults()
{
    BoundaryLaneSettings s;
    s.lanePeaks = PeakSearchParameters{true, 7, 12, 1000.0f, 6.0f, 5.0f};
    s.objectPeaks = PeakSearchParameters{true, 7, 5, 1000.0f, 5.0f, 5.0f};
    s.lineFindMethod = LaneBoundaryFinder::NoIterating;
    s.executionOrder = {LaneBoundaryFinder::JoinLines, LaneBoundaryFinder::FilterByMinimumLength,
                        LaneBoundaryFinder::FilterNonEdgeLines};
    s.diffMaker = LaneBoundaryFinder::RefineSimple;
    s.laneSideRegression = 1;
    return s;
}

void BM_BoundaryLaneMethod(benchmark::State& state)
{
    const RawImage& image = gel(state.range(0));
    const BoundaryLaneSettings settings = benchDefaults();
    std::size_t lanes = 0;
    for (auto _ : state) {
        const auto finder = BoundaryLaneMethod::makeFinder(image, 0.0f, 0.0f, settings);
        finder->run(nullptr);
        lanes = finder->fullLanes().size();
        benchmark::DoNotOptimize(lanes);
    }
    state.counters["lanes"] = static_cast<double>(lanes);
    setRate(state, image);
}
BENCHMARK(BM_BoundaryLaneMethod)->ArgName("scan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
