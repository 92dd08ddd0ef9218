// The corrections of one Nimbra acquisition on a 1392 x 1040 12-bit frame, in
// the order the imager applies them: scaled dark subtraction, flat field,
// crop of the tray edges, half turn; in pixels per second. The whole chain
// must stay far under 200 ms a frame.
#include "imagers/NimbraImager.h"

#include "corrections/DarkCurrentImage.h"
#include "corrections/FlatFieldImage.h"
#include "image/ImageTools.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace OstrelNative;

namespace {

constexpr int kWidth = 1392;
constexpr int kHeight = 1040;
constexpr uint16_t kMax = 4095;

std::unique_ptr<RawImage> makeFrame(uint32_t seed, int low, int high)
{
    auto image = std::make_unique<RawImage>(ImageSize{kWidth, kHeight}, kMax);
    RawImageClaim claim(*image);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(low, high);
    for (int64_t i = 0; i < image->pixelCount(); ++i)
        claim.data()[i] = static_cast<uint16_t>(value(rng));
    return image;
}

void BM_NimbraCorrections(benchmark::State& state)
{
    DarkCurrentReferenceImage dark(10000, ImageSize{kWidth, kHeight}, kMax);
    {
        auto noise = makeFrame(3, 10, 60);
        dark.copyPixels(*noise);
    }
    std::vector<uint8_t> grid(static_cast<std::size_t>((kHeight / 8 + 1) * (kWidth / 8 + 1) + 4));
    std::mt19937 rng(5);
    for (uint8_t& b : grid)
        b = static_cast<uint8_t>(200 + rng() % 55);
    grid[0] = 0xA0, grid[1] = 0x0F, grid[2] = 0x00, grid[3] = 0x08; // 4000 and 2048
    SubsampledFlatFieldImage flat(ImageSize{kWidth, kHeight}, kMax, grid.data(), static_cast<int64_t>(grid.size()), 8);
    const auto source = makeFrame(11, 80, 3600);

    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<RawImage>(*source, true);
        state.ResumeTiming();
        dark.subtract(*frame, 500);
        flat.apply(*frame, 0, 0);
        frame = NimbraImager::cropImage(*frame);
        ImageTools(frame.get()).rotate180();
        benchmark::DoNotOptimize(frame.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_NimbraCorrections)->Unit(benchmark::kMillisecond);
