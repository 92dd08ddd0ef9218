// The lane-and-band bench's edge-based object finder and its Canny edge
// detector on a cooled-camera frame (1392 x 1040) and a large scan
// (4096 x 4096), in pixels per second. The finder works on a copy about 640
// pixels wide whatever the image size; the detector on every pixel.
#include "bench/CannyEdgeDetector.h"
#include "bench/ObjectFinder.h"

#include "image/RawImage.h"

#include "BenchGels.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const LumistoTest::SyntheticGel& sharedGel(int width)
{
    static const LumistoTest::SyntheticGel frame = LumistoTest::makeSyntheticGel(LumistoBench::cameraGelOptions());
    static const LumistoTest::SyntheticGel scan = LumistoTest::makeSyntheticGel(LumistoBench::scanGelOptions());
    return width == 1392 ? frame : scan;
}

void BM_EdgeObjectFinder(benchmark::State& state)
{
    const LumistoTest::SyntheticGel& gel = sharedGel(static_cast<int>(state.range(0)));
    const OstrelNative::PixelRect whole = gel.gel;
    std::size_t found = 0;
    for (auto _ : state) {
        ObjectFinder finder;
        ObjectFinder::ObjectList objects;
        finder.findObjects(whole, *gel.image, objects);
        found = objects.size();
        benchmark::DoNotOptimize(objects.data());
    }
    state.counters["objects"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * gel.image->pixelCount());
}

void BM_CannyEdges(benchmark::State& state)
{
    const LumistoTest::SyntheticGel& gel = sharedGel(static_cast<int>(state.range(0)));
    const int w = gel.image->width(), h = gel.image->height();
    std::vector<uint8_t> bytes(static_cast<std::size_t>(w) * h);
    {
        const OstrelNative::RawImageConstClaim claim(*gel.image);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(claim.data()[i] >> 8);
    }
    std::vector<uint8_t> edges;
    for (auto _ : state) {
        detectCannyEdges(bytes.data(), h, w, 2.5f, 0.0f, 0.1f, edges, nullptr);
        benchmark::DoNotOptimize(edges.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_EdgeObjectFinder)->Arg(1392)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CannyEdges)->Arg(1392)->Arg(4096)->Unit(benchmark::kMillisecond);
