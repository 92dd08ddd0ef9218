// The row-split filters give the same pixels on one thread and on many, and
// the split covers every row exactly once.
#include "image/DiskFilters.h"
#include "image/ImageBuffer16.h"
#include "image/ImageFilters.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"
#include "system/PixelMemory.h"

#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace OstrelNative;
using LumistoTest::SyntheticGelOptions;
using LumistoTest::makeSyntheticGel;

namespace {

// Restores the program-wide limit however a test ends.
struct ThreadLimitScope
{
    explicit ThreadLimitScope(int32_t threads) { setAnalysisThreadLimit(threads); }
    ~ThreadLimitScope() { setAnalysisThreadLimit(0); }
};

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

std::vector<uint16_t> pixelsOf(const ImageBuffer16& buffer)
{
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < buffer.rows; ++y)
        out.insert(out.end(), buffer.row(y), buffer.row(y) + buffer.cols);
    return out;
}

// A full-size gel and a small, oddly sized one whose rows split unevenly.
std::vector<std::unique_ptr<RawImage>> gels()
{
    std::vector<std::unique_ptr<RawImage>> images;
    images.push_back(std::move(makeSyntheticGel(SyntheticGelOptions{}).image));
    SyntheticGelOptions small;
    small.width = 203;
    small.height = 131;
    small.laneCount = 3;
    small.laneSpacing = 60.0f;
    small.laneWidth = 40.0f;
    small.seed = 5;
    small.rotationDegrees = 1.5f;
    images.push_back(std::move(makeSyntheticGel(small).image));
    return images;
}

} // namespace

TEST(ParallelFilters, SameResultOnOneThreadAndOnMany)
{
    struct Case
    {
        const char* name;
        int32_t radius;
        std::unique_ptr<RawImage> (ImageFilters::*filter)(int32_t);
    };
    const Case cases[] = {
        {"gaussian", 1, &ImageFilters::gaussianBlur},   {"gaussian", 3, &ImageFilters::gaussianBlur},
        {"gaussian", 12, &ImageFilters::gaussianBlur},  {"minimum", 1, &ImageFilters::minimumCircular},
        {"minimum", 5, &ImageFilters::minimumCircular}, {"maximum", 5, &ImageFilters::maximumCircular},
        {"maximum", 20, &ImageFilters::maximumCircular},
    };
    const auto images = gels();
    for (const auto& image : images) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " r " + std::to_string(c.radius) + " on "
                         + std::to_string(image->width()) + " x " + std::to_string(image->height()));
            ImageFilters filters(image.get());
            std::vector<uint16_t> single;
            {
                ThreadLimitScope one(1);
                single = pixelsOf(*(filters.*c.filter)(c.radius));
            }
            for (int32_t threads : {2, 3, 8}) {
                ThreadLimitScope many(threads);
                const auto result = (filters.*c.filter)(c.radius);
                ASSERT_TRUE(result);
                EXPECT_TRUE(pixelsOf(*result) == single) << threads << " threads";
                EXPECT_TRUE(result->isModified());
            }
        }
    }
}

TEST(ParallelFilters, CroppingDiskFiltersSameOnOneThreadAndOnMany)
{
    const auto images = gels();
    for (const auto& image : images) {
        RawImageConstClaim claim(*image);
        ImageBuffer16 source(claim.height(), claim.width());
        std::memcpy(source.data, claim.data(), static_cast<std::size_t>(claim.byteCount()));
        for (auto filter : {erode16, dilate16}) {
            for (int32_t r : {1, 3, 7}) {
                ImageBuffer16 single, many;
                {
                    ThreadLimitScope one(1);
                    filter(source, single, r);
                }
                {
                    ThreadLimitScope four(4);
                    filter(source, many, r);
                }
                ASSERT_EQ(many.rows, single.rows);
                ASSERT_EQ(many.cols, single.cols);
                EXPECT_TRUE(pixelsOf(many) == pixelsOf(single)) << "r " << r;
            }
        }
    }
}

TEST(ParallelRows, BlocksCoverEveryRowOnceAndHonourTheLimit)
{
    struct Case
    {
        int32_t limit, rows, minimumRows, blocks;
    };
    const Case cases[] = {
        {4, 100, 1, 4}, {4, 3, 1, 3}, {8, 100, 30, 3}, {1, 100, 1, 1}, {3, 10, 16, 1}, {5, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " threads, " + std::to_string(c.rows) + " rows");
        ThreadLimitScope limit(c.limit);
        EXPECT_EQ(analysisThreadLimit(), c.limit);
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> blocks;
        std::vector<int> seen(static_cast<std::size_t>(c.rows), 0);
        parallelRows(c.rows, c.minimumRows, [&](int32_t first, int32_t end) {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.emplace_back(first, end);
            for (int32_t y = first; y < end; ++y)
                ++seen[static_cast<std::size_t>(y)];
        });
        EXPECT_EQ(static_cast<int32_t>(blocks.size()), c.blocks);
        EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(c.rows), 1));
    }
}

TEST(ParallelRows, FailureInABlockReachesTheCaller)
{
    ThreadLimitScope limit(4);
    EXPECT_THROW(parallelRows(64, 1,
                              [](int32_t first, int32_t) {
                                  if (first > 0)
                                      throw std::runtime_error("block failed");
                              }),
                 std::runtime_error);
}

TEST(ParallelRows, EnvironmentLimitsThreadsUnlessSetInProgram)
{
    const char* saved = std::getenv("LUMISTO_THREADS");
    const std::string restore = saved ? saved : "";
    setenv("LUMISTO_THREADS", "3", 1);
    EXPECT_EQ(analysisThreadLimit(), 3);
    {
        ThreadLimitScope limit(2);
        EXPECT_EQ(analysisThreadLimit(), 2);
    }
    // Not a positive whole number: every core.
    for (const char* bad : {"0", "-2", "four", "2x", ""}) {
        setenv("LUMISTO_THREADS", bad, 1);
        EXPECT_GE(analysisThreadLimit(), 1) << bad;
        unsetenv("LUMISTO_THREADS");
        const int32_t cores = analysisThreadLimit();
        setenv("LUMISTO_THREADS", bad, 1);
        EXPECT_EQ(analysisThreadLimit(), cores) << bad;
    }
    if (saved)
        setenv("LUMISTO_THREADS", restore.c_str(), 1);
    else
        unsetenv("LUMISTO_THREADS");
}

TEST(PixelMemory, LargeBlocksStartOnAHugePageBoundary)
{
    for (std::size_t bytes : {std::size_t(1), std::size_t(4096), kHugePageBytes - 2, kHugePageBytes,
                              kHugePageBytes * 3 + 17}) {
        void* memory = allocatePixelMemory(bytes);
        ASSERT_NE(memory, nullptr);
        if (bytes >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kHugePageBytes, 0u) << bytes;
        }
        // The whole block is usable.
        std::memset(memory, 0xA5, bytes);
        releasePixelMemory(memory);
    }
    releasePixelMemory(nullptr);
    auto image = createRawImage(ImageSize{1200, 1000}, 65535);
    RawImageConstClaim claim(*image);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(claim.data()) % kHugePageBytes, 0u);
}
