// The background methods give exactly the pixels they gave before their loops
// were rewritten for speed or shared among threads: each result is pinned by a
// 64-bit FNV-1a digest taken from the earlier version.
#include "background/BkgdSubtract.h"
#include "background/BkgdSubtractFilters.h"
#include "image/RawImage.h"

#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace OstrelNative;
using LumistoTest::SyntheticGelOptions;
using LumistoTest::makeSyntheticGel;

namespace {

// Pixels are stored row by row without gaps, so pixel (x, y) is at y * cols + x and the vector
// holds cols * rows values.
struct Source
{
    int32_t cols;
    int32_t rows;
    std::vector<uint16_t> pixels;
};

// Both seed and size fix the pixels. An image under 400 columns, such as the 203 x 131 source,
// gets its own lane count, spacing and width; the 640-column one keeps the defaults of the
// options.
Source gelSource(int32_t cols, int32_t rows, uint32_t seed, float rotation)
{
    SyntheticGelOptions options;
    options.width = cols;
    options.height = rows;
    options.seed = seed;
    options.rotationDegrees = rotation;
    if (cols < 400) {
        options.laneCount = 3;
        options.laneSpacing = 60.0f;
        options.laneWidth = 40.0f;
    }
    // The image dies with this function, so the pixels are copied into a vector of their own while
    // the claim still holds them.
    auto image = makeSyntheticGel(options).image;
    RawImageConstClaim claim(*image);
    return Source{cols, rows, std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount())};
}

// Values over the whole range, a third of them at the top, and a block at the
// top, so that the ball's heights added to the brightest pixels go past 65535.
Source fullRangeSource(int32_t cols, int32_t rows, unsigned seed)
{
    // A fixed seed repeats the same pixels on each run. How the distribution maps the generator's
    // output is left to the standard library, so the digests of the full-range sources also rest
    // on that mapping.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 65535 + 30000);
    Source s{cols, rows, std::vector<uint16_t>(static_cast<size_t>(cols) * rows)};
    for (uint16_t& v : s.pixels)
        v = static_cast<uint16_t>(std::min(value(rng), 65535));
    // Integer division sets the block: at 37 x 23 it covers rows 5 to 10 and columns 7 to 17, at
    // 10 x 10 rows 2 to 4 and columns 2 to 4.
    for (int32_t y = rows / 4; y < rows / 2; ++y)
        for (int32_t x = cols / 5; x < cols / 2; ++x)
            s.pixels[static_cast<size_t>(y) * cols + x] = 65535;
    return s;
}

// Folds the pixels in storage order, so a value that moves changes the digest as well as one that
// differs. The start value and the multiplier are part of each pinned number; changing either
// means taking all of them again.
uint64_t digest(const std::vector<uint16_t>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (uint16_t v : pixels) {
        // The low byte goes in before the high one by arithmetic, not by memory layout, so the
        // digest does not depend on the machine's byte order. The product wraps modulo 2^64, which
        // is well defined for unsigned values.
        h = (h ^ (v & 0xff)) * 1099511628211ull;
        h = (h ^ (v >> 8)) * 1099511628211ull;
    }
    return h;
}

// These numbers serve this file alone: they select the filter call and appear in the failure trace
// as 0, 1 and 2. They are not the method numbers of BkgdSubtract.
enum Method { Quick, Rank, Slow };

// The source is taken by value because the filter writes its result over the pixels it is given.
// Several cases share one source, and each must start from the unfiltered pixels.
uint64_t filteredDigest(Source s, Method method, int32_t radius)
{
    // The constructor takes rows before columns, the reverse of the order in Source.
    BackgroundImageFilter filter(s.pixels.data(), static_cast<uint32_t>(s.rows), static_cast<uint32_t>(s.cols));
    filter.progressLabel = L"Calculate Bkgd Image";
    if (method == Quick)
        filter.mFastRollerBall(radius);
    else if (method == Rank)
        filter.mMinimum2RCircle(radius);
    else
        filter.mRollerBall(radius);
    return digest(s.pixels);
}

// The background surface of a grid method (node sampling, then the surface).
uint64_t gridDigest(const Source& s, int32_t method, int32_t radius)
{
    auto image = createRawImage(ImageSize{s.cols, s.rows}, 65535);
    {
        // The inner scope ends the write claim before the subtraction starts to work on the image.
        RawImageClaim claim(*image);
        std::copy(s.pixels.begin(), s.pixels.end(), claim.data());
    }
    BkgdSubtract subtraction(image.get(), nullptr);
    subtraction.method = method;
    subtraction.radius = radius;
    // The nodes must be sampled first: the surface is drawn from them, and a floating ball without
    // sample points makes buildBackgroundImage throw.
    subtraction.computeSamplePoints(false);
    subtraction.buildBackgroundImage();
    RawImageConstClaim background(*subtraction.backgroundImage);
    return digest(std::vector<uint16_t>(background.data(), background.data() + background.pixelCount()));
}

} // namespace

TEST(BkgdSubtractFilters, ResultsMatchTheEarlierImplementationBitForBit)
{
    // Cases name a source by its index here, so a new one belongs at the end. The small sources
    // meet radii larger than themselves, as with 33 on 37 x 23, and radius 200 exceeds the 131
    // rows of the first gel.
    const Source sources[] = {gelSource(203, 131, 5, 1.5f), gelSource(640, 480, 1, 0.0f), fullRangeSource(37, 23, 7),
                              fullRangeSource(10, 10, 8)};
    const struct
    {
        int32_t source;
        Method method;
        int32_t radius;
        uint64_t expected;
    } cases[] = {
        {0, Quick, 3, 0x3462f68410a7859eull},
        {0, Quick, 33, 0x46e415e101054f1aull},
        {0, Quick, 200, 0x6883f2715ada3c8eull},
        {1, Quick, 33, 0x7e2167cb7492878eull},
        {2, Quick, 33, 0xd81bdca500f7ddc0ull},
        {3, Quick, 12, 0xb04e8fd61f48ce74ull},
        {0, Rank, 8, 0xb164487c4b6b62dfull},
        {1, Rank, 40, 0xf3b0d6d009afac6eull},
        {2, Rank, 9, 0x3c418596b6b714adull},
        {3, Rank, 6, 0x7696a8c1475b00f3ull},
        {0, Slow, 9, 0xffb8b2e91a5aac61ull},
        {2, Slow, 5, 0x98b1d146828aa6a0ull},
        {2, Quick, 3, 0x7cf293e95a266f1dull},
        {0, Rank, 1, 0x4e3d9c6a8b2cbbb1ull},
    };
    for (const auto& c : cases) {
        const std::string name = "source " + std::to_string(c.source) + " method " + std::to_string(c.method)
                                 + " radius " + std::to_string(c.radius);
        SCOPED_TRACE(name);
        const uint64_t got = filteredDigest(sources[c.source], c.method, c.radius);
        // A mismatch prints the digest in the notation of the table above, ready to compare with
        // its entry.
        EXPECT_EQ(got, c.expected) << std::hex << "0x" << got << "ull";
    }
}

// The floating ball and square: sampling and surface, pinned from the version
// that sampled the nodes and drew the surface cell row by cell row on one thread.
TEST(BkgdSubtractGrid, SurfacesMatchTheEarlierImplementationBitForBit)
{
    const Source sources[] = {gelSource(203, 131, 5, 1.5f), gelSource(640, 480, 1, 0.0f)};
    const struct
    {
        int32_t source;
        // Holds a constant of BkgdSubtract, unlike the cases above, which use the local enum.
        int32_t method;
        int32_t radius;
        uint64_t expected;
    } cases[] = {
        {0, BkgdSubtract::FloatingBall, 6, 0x8bb529a357b256acull},
        {1, BkgdSubtract::FloatingBall, 20, 0x2a9423411ac1fb03ull},
        {1, BkgdSubtract::FloatingBall, 33, 0x9e135c9ef9fb27acull},
        {0, BkgdSubtract::FloatingSquare, 6, 0x0d2af8b78e4c0ab7ull},
        {1, BkgdSubtract::FloatingSquare, 20, 0xc86fbeb3f5c44c97ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + " method " + std::to_string(c.method) + " radius "
                     + std::to_string(c.radius));
        const uint64_t got = gridDigest(sources[c.source], c.method, c.radius);
        EXPECT_EQ(got, c.expected) << std::hex << "0x" << got << "ull";
    }
}
