// Band finding and background over the columns of a cooled-camera frame, as
// the peak map and the lane profiles do it.
#include "profiles/ProfileBackground.h"
#include "profiles/ProfileBandFinder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

// Columns of a gel: a floor with noise and a band every 60 rows or so.
std::vector<std::vector<uint16_t>> makeColumns(int width, int height)
{
    // The fixed seed gives the same columns in each run, so timings of different builds compare
    // the same work.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 80.0);
    std::vector<std::vector<uint16_t>> columns(static_cast<size_t>(width), std::vector<uint16_t>(height));
    for (auto& column : columns) {
        for (int y = 0; y < height; ++y) {
            double v = 1500.0 + noise(rng);
            // Band centres lie at rows 30, 90, 150 and so on: a column of 1040 rows gets 17 bands,
            // the last at 990, and one of 4096 rows gets 68.
            for (int c = 30; c < height; c += 60) {
                // A band is a Gaussian with a sigma of 4 rows that rises 12000 above the floor of
                // 1500, so its peak is near 13500. Halfway to the next band, 30 rows away, d is
                // 7.5 and the signal is back at the floor.
                const double d = (y - c) / 4.0;
                v += 12000.0 * std::exp(-0.5 * d * d);
            }
            // The clamp has to come before the cast, because converting a double outside the range
            // of uint16_t is undefined.
            column[static_cast<size_t>(y)] = static_cast<uint16_t>(std::max(0.0, std::min(65535.0, v)));
        }
    }
    return columns;
}

void BM_FindBandsInEveryColumn(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto columns = makeColumns(width, height);
    BandFinderParameters parameters;
    parameters.sensitivity = 5.0f;
    parameters.sizeScale = 7;
    const BandFinderScale scale;
    for (auto _ : state) {
        int64_t found = 0;
        for (const auto& column : columns) {
            const FoundBandListPtr list = find_bands_by_slope(column.data(), height, parameters, scale);
            // A null list counts as no bands.
            found += list ? list->count() : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);
}

void BM_RollingDiskOfEveryColumn(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int32_t radius = static_cast<int32_t>(state.range(2));
    const auto columns = makeColumns(width, height);
    // One buffer serves all columns, so the timed loop pays for no allocation here; each call gets
    // the same buffer as its destination.
    std::vector<uint16_t> background(static_cast<size_t>(height));
    for (auto _ : state) {
        for (const auto& column : columns)
            rollingDiskBaseline(background.data(), column.data(), height, 58981, radius, kRollingDiskProfileOptions);
        benchmark::DoNotOptimize(background.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(width) * height);
}

} // namespace

// The arguments are width and height, read back as range(0) and range(1); the rolling disk takes
// its radius as a third, range(2), to compare a small disk with a large one on the same frame.
BENCHMARK(BM_FindBandsInEveryColumn)->Args({1392, 1040})->Args({4096, 4096});
BENCHMARK(BM_RollingDiskOfEveryColumn)->Args({1392, 1040, 25})->Args({1392, 1040, 300});
