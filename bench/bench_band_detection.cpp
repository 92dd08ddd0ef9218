// Band detection with tilts on the lanes the lane detector finds: a cooled-
// camera frame (1392 x 1040) and a 4096 x 4096 scan, the lanes of the found
// frame shared among the threads, as the band detection command does. The
// argument is the thread limit (0: every core).
#include "bands/BandDetector.h"
#include "detection/LaneDetector.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/ParallelRows.h"

#include "BenchGels.h"

#include "ThreadLimitScope.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace {

using namespace OstrelNative;

struct FoundGel
{
    LumistoTest::SyntheticGel gel;
    LaneFrame frame;
};

FoundGel findLanes(const LumistoTest::SyntheticGelOptions& o)
{
    LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    LaneFrame frame = LumistoBench::detectLanesByBands(*gel.image);
    return FoundGel{std::move(gel), std::move(frame)};
}

const FoundGel& cameraGel()
{
    static const FoundGel gel = findLanes(LumistoBench::cameraGelOptions());
    return gel;
}

const FoundGel& scanGel()
{
    static const FoundGel gel = findLanes(LumistoBench::scanGelOptions());
    return gel;
}

void runBands(benchmark::State& state, const FoundGel& found)
{
    const LumistoTest::ThreadLimitScope threads(static_cast<int32_t>(state.range(0)));
    std::size_t bands = 0;
    for (auto _ : state) {
        LaneFrame frame(found.frame);
        BandDetector detector(*found.gel.image, &frame);
        detector.detectEach(static_cast<int32_t>(frame.lanes().size()), nullptr, [&](BandDetector& own, int32_t k) {
            own.detectBands(*frame.lanes()[static_cast<std::size_t>(k)], true, false);
        });
        bands = 0;
        for (const auto& lane : frame.lanes())
            bands += lane->bands().size();
        benchmark::DoNotOptimize(bands);
    }
    state.counters["lanes"] = static_cast<double>(found.frame.lanes().size());
    state.counters["bands"] = static_cast<double>(bands);
}

void BM_DetectBandsCameraFrame(benchmark::State& state)
{
    runBands(state, cameraGel());
}
BENCHMARK(BM_DetectBandsCameraFrame)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond);

void BM_DetectBandsScan(benchmark::State& state)
{
    runBands(state, scanGel());
}
BENCHMARK(BM_DetectBandsScan)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond);

} // namespace
