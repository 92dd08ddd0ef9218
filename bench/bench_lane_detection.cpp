// Lane detection by band objects on synthetic gels: a cooled-camera frame
// (1392 x 1040) and a 4096 x 4096 scan. Reports the time per call, pixels per
// second and the time per megapixel.
#include "detection/LaneDetector.h"

#include "BenchGels.h"

#include <benchmark/benchmark.h>

namespace {

using namespace OstrelNative;

const LumistoTest::SyntheticGel& cameraGel()
{
    static const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(LumistoBench::cameraGelOptions());
    return gel;
}

const LumistoTest::SyntheticGel& scanGel()
{
    static const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(LumistoBench::scanGelOptions());
    return gel;
}

void runDetection(benchmark::State& state, const LumistoTest::SyntheticGel& gel, bool useGelArea)
{
    const RawImage& image = *gel.image;
    LaneDetector detector;
    std::size_t lanes = 0;
    for (auto _ : state) {
        LaneFrame frame = detector.detectLanes(image, useGelArea, false, 150.0f, 110.0f, 60,
                                               LaneDetector::BandObjects, false, nullptr);
        lanes = frame.lanes().size();
        benchmark::DoNotOptimize(lanes);
    }
    const double megapixels = static_cast<double>(image.pixelCount()) / 1e6;
    state.SetItemsProcessed(state.iterations() * image.pixelCount());
    // Seconds per megapixel of the whole image.
    state.counters["s_per_MP"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["lanes"] = static_cast<double>(lanes);
}

void BM_DetectLanesCameraFrame(benchmark::State& state)
{
    runDetection(state, cameraGel(), state.range(0) != 0);
}
BENCHMARK(BM_DetectLanesCameraFrame)->Arg(0)->Arg(1)->ArgName("gelArea")->Unit(benchmark::kMillisecond);

void BM_DetectLanesScan(benchmark::State& state)
{
    runDetection(state, scanGel(), state.range(0) != 0);
}
BENCHMARK(BM_DetectLanesScan)->Arg(0)->Arg(1)->ArgName("gelArea")->Unit(benchmark::kMillisecond);

} // namespace
