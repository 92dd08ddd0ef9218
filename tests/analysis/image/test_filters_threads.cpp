// The row-split filters give the same pixels on one thread and on many, and
// the split covers every row exactly once.
#include "image/DiskFilters.h"
#include "image/ImageBuffer16.h"
#include "image/ImageFilters.h"
#include "image/ImageTools.h"
#include "image/ImageTransform.h"
#include "image/PixelDistribution.h"
#include "image/RawImage.h"
#include "system/ParallelRows.h"
#include "system/PixelMemory.h"

#include "RecordingProgress.h"
#include "ImageFixtures.h"
#include "ThreadLimitScope.h"
#include "SyntheticGel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace OstrelNative;
using LumistoTest::SyntheticGelOptions;
using LumistoTest::ThreadLimitScope;
using LumistoTest::makeSyntheticGel;

namespace {

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    return LumistoTest::pixels(image);
}

std::vector<uint16_t> pixelsOf(const ImageBuffer16& buffer)
{
    // Copies row by row and leaves out whatever lies between cols and the stride, so buffers with
    // different strides but equal pixels compare equal.
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < buffer.rows; ++y)
        out.insert(out.end(), buffer.row(y), buffer.row(y) + buffer.cols);
    return out;
}

// The machine as quiet (small light-pass blocks, more blocks than threads)
// and as busy (large light-pass blocks, one block a thread).
const MachineLoad kLoads[] = {MachineLoad::Busy, MachineLoad::Quiet};

std::string nameOf(MachineLoad load)
{
    return load == MachineLoad::Quiet ? " on a quiet machine" : " on a busy machine";
}

// A full-size gel and a small, oddly sized one whose rows split unevenly.
std::vector<std::unique_ptr<RawImage>> gels()
{
    std::vector<std::unique_ptr<RawImage>> images;
    // Takes just the image out of the temporary gel; the vector then owns it. The default-sized
    // gel stays at index 0, where the cancel test picks it up.
    images.push_back(std::move(makeSyntheticGel(SyntheticGelOptions{}).image));
    images.push_back(std::move(makeSyntheticGel(LumistoTest::smallUnevenGelOptions()).image));
    return images;
}

} // namespace

TEST(ParallelFilters, SameResultOnOneThreadAndOnMany)
{
    struct Case
    {
        const char* name;
        int32_t radius;
        // A pointer to member lets one table drive all the circular filters and the blur, which
        // share the signature of a radius in and an owned image out.
        std::unique_ptr<RawImage> (ImageFilters::*filter)(int32_t);
    };
    const Case cases[] = {
        {"gaussian", 1, &ImageFilters::gaussianBlur},   {"gaussian", 3, &ImageFilters::gaussianBlur},
        {"gaussian", 12, &ImageFilters::gaussianBlur},  {"minimum", 1, &ImageFilters::minimumCircular},
        {"minimum", 5, &ImageFilters::minimumCircular}, {"maximum", 5, &ImageFilters::maximumCircular},
        {"maximum", 20, &ImageFilters::maximumCircular}, {"mean", 2, &ImageFilters::meanCircular},
        {"mean", 7, &ImageFilters::meanCircular},        {"median", 1, &ImageFilters::medianCircular},
        {"median", 5, &ImageFilters::medianCircular},
    };
    const auto images = gels();
    for (const auto& image : images) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " r " + std::to_string(c.radius) + " on "
                         + std::to_string(image->width()) + " x " + std::to_string(image->height()));
            ImageFilters filters(image.get());
            std::vector<uint16_t> single;
            {
                // The inner block destroys this limit before the loop below sets its own, so the
                // two never overlap.
                ThreadLimitScope one(1);
                single = pixelsOf(*(filters.*c.filter)(c.radius));
            }
            for (MachineLoad load : kLoads) {
                for (int32_t threads : {2, 3, 8}) {
                    ThreadLimitScope many(threads, load);
                    const auto result = (filters.*c.filter)(c.radius);
                    ASSERT_TRUE(result);
                    // Comparing inside EXPECT_TRUE keeps pixel values out of the failure text,
                    // which names the thread count and load instead.
                    EXPECT_TRUE(pixelsOf(*result) == single) << threads << " threads" << nameOf(load);
                    EXPECT_TRUE(result->isModified());
                }
            }
        }
    }
}

TEST(ParallelFilters, CroppingDiskFiltersSameOnOneThreadAndOnMany)
{
    auto images = gels();
    // Large enough to be shared by these light passes.
    SyntheticGelOptions shared;
    shared.width = 2048;
    shared.height = 1100;
    images.push_back(std::move(makeSyntheticGel(shared).image));
    for (const auto& image : images) {
        RawImageConstClaim claim(*image);
        // The buffer takes rows before columns, the reverse of the width-first image size. Swapped
        // arguments would still allocate enough memory but cut the rows in the wrong places.
        ImageBuffer16 source(claim.height(), claim.width());
        // A single copy works because image and buffer are expected to lay out their rows alike; a
        // stride different from the width would shift the rows after the first.
        std::memcpy(source.data, claim.data(), static_cast<std::size_t>(claim.byteCount()));
        for (auto filter : {erode16, dilate16}) {
            for (int32_t r : {1, 3, 7}) {
                ImageBuffer16 single;
                {
                    ThreadLimitScope one(1);
                    filter(source, single, r);
                }
                for (MachineLoad load : kLoads) {
                    ImageBuffer16 many;
                    {
                        ThreadLimitScope four(4, load);
                        filter(source, many, r);
                    }
                    // The sizes are checked first because pixelsOf flattens the buffer: a 2 x 3
                    // and a 3 x 2 result could give the same list.
                    ASSERT_EQ(many.rows, single.rows);
                    ASSERT_EQ(many.cols, single.cols);
                    EXPECT_TRUE(pixelsOf(many) == pixelsOf(single)) << "r " << r << nameOf(load);
                }
            }
        }
    }
}

// The square-window filters and the k-nearest filter: the same pixels and the
// same progress reports from the calling thread, whatever the thread count.
TEST(ParallelFilters, WindowFiltersSameOnOneThreadAndOnMany)
{
    using Filter = std::unique_ptr<RawImage> (ImageFilters::*)(int32_t, ProgressIndicator*);
    // These methods take the window's side length, 3 or 9 below, and not a radius.
    const std::pair<const char*, Filter> filters[] = {
        {"weighted mean", &ImageFilters::weightedMean}, {"orpa", &ImageFilters::outOfRangePixel},
        {"median", &ImageFilters::median},              {"maximum", &ImageFilters::maximum},
        {"minimum", &ImageFilters::minimum},            {"mid value", &ImageFilters::midValue},
        {"power mean", &ImageFilters::powerMean},       {"contra", &ImageFilters::contraHarmonicMean},
        {"adaptive", &ImageFilters::adaptive},
    };
    // What one run leaves behind: the filtered pixels and the fractions reported on the way, both
    // of which must not depend on the thread count.
    struct Outcome
    {
        std::vector<uint16_t> pixels;
        std::vector<double> fractions;
    };
    const auto images = gels();
    for (const auto& image : images) {
        ImageFilters imageFilters(image.get());
        // Each run gets its own recorder and its own limit, which ends when the lambda returns, so
        // no report or setting leaks into the next run.
        auto run = [&](int32_t threads, auto&& filter) {
            ThreadLimitScope limit(threads);
            RecordingProgress progress;
            const std::unique_ptr<RawImage> result = filter(&progress);
            EXPECT_TRUE(result);
            // A lambda that returns a value cannot use the ASSERT macros, so a null result is
            // noted by EXPECT_TRUE and then becomes an empty outcome instead of being
            // dereferenced.
            return result ? Outcome{pixelsOf(*result), progress.fractions} : Outcome{};
        };
        auto compare = [&](const std::string& name, auto&& filter) {
            SCOPED_TRACE(name + " on " + std::to_string(image->width()) + " x " + std::to_string(image->height()));
            const Outcome single = run(1, filter);
            // Without this check two runs that never reported anything would compare equal and
            // prove nothing about progress.
            EXPECT_FALSE(single.fractions.empty());
            for (int32_t threads : {3, 8}) {
                const Outcome many = run(threads, filter);
                EXPECT_TRUE(many.pixels == single.pixels) << threads << " threads";
                EXPECT_EQ(many.fractions, single.fractions) << threads << " threads";
            }
        };
        for (const auto& f : filters)
            for (int32_t size : {3, 9})
                compare(std::string(f.first) + " " + std::to_string(size), [&](ProgressIndicator* p) {
                    // The lambda captures by reference, which is fine because compare calls it
                    // before returning and does not store it.
                    return (imageFilters.*f.second)(size, p);
                });
        // This filter takes two numbers, so it does not fit the table's signature and is called on
        // its own.
        compare("k-nearest 5 / 7", [&](ProgressIndicator* p) { return imageFilters.kNearestNeighbour(5, 7, p); });
    }
}

// The histogram and the display values (plain and into one colour byte of a
// 32-bit image) do not depend on the thread count.
TEST(ParallelDisplay, HistogramAndDisplayValuesSameOnOneThreadAndOnMany)
{
    auto images = gels();
    SyntheticGelOptions frame;
    frame.width = 1392;
    frame.height = 1040;
    images.push_back(std::move(makeSyntheticGel(frame).image));
    // Large enough to be shared on a busy machine, where a camera frame stays
    // on one thread.
    SyntheticGelOptions scan;
    scan.width = 2600;
    scan.height = 1300;
    images.push_back(std::move(makeSyntheticGel(scan).image));
    // The results of one run, copied out of the objects that made them so that they outlive the
    // run.
    struct Outcome
    {
        std::vector<uint32_t> bins;
        uint32_t mean = 0;
        std::vector<uint8_t> display;
        std::vector<uint8_t> channel;
    };
    for (const auto& image : images) {
        SCOPED_TRACE(std::to_string(image->width()) + " x " + std::to_string(image->height()));
        const int32_t w = image->width(), h = image->height();
        auto run = [&](int32_t threads, MachineLoad load) {
            ThreadLimitScope limit(threads, load);
            Outcome o;
            PixelDistribution distribution(image.get());
            // The bins and the mean are read only after compute has filled them.
            distribution.compute();
            o.bins.assign(distribution.bins(), distribution.bins() + distribution.binCount());
            o.mean = distribution.mean();
            ImageTransform transform(*image);
            // A gamma other than 1 bends the curve from pixel to display value, so the comparison
            // covers more than a straight scaling.
            transform.setGamma(0.7);
            RawImageConstClaim claim(*image);
            o.display.assign(static_cast<std::size_t>(w) * h, 0);
            transform.apply(claim.data(), w, h, o.display.data(), w, h);
            // A rectangle sticking out of a slightly larger 32-bit image.
            o.channel.assign(static_cast<std::size_t>(w + 1) * 4 * (h + 1), 0x5A);
            const PixelRect rect{3, h + 2, w + 2, 0};
            // Block rows that the image does not cover keep the value 1234, which gives the part
            // of the rectangle beyond the gel defined input.
            std::vector<uint16_t> block(static_cast<std::size_t>(rect.width()) * rect.height(), 1234);
            for (int32_t y = 0; y < h; ++y)
                std::copy(claim.row(y), claim.row(y) + w, block.begin() + static_cast<std::ptrdiff_t>(y) * rect.width());
            // The row length of (w + 1) * 4 bytes and the h + 1 rows must agree with the size
            // given to the channel vector above; the rectangle sticks out, so the method has to
            // clip to them.
            transform.applyToChannel(block.data(), rect, o.channel.data(), (w + 1) * 4, h + 1, 1);
            return o;
        };
        // The load chosen here does not matter: with a limit of 1, parallelRows makes a single
        // block under either load, as its own test below shows.
        const Outcome single = run(1, MachineLoad::Busy);
        // The bins must add up to the number of pixels, which catches a block lost or added twice
        // when partial histograms are merged. The 64-bit start value makes the whole sum 64-bit.
        EXPECT_EQ(std::accumulate(single.bins.begin(), single.bins.end(), uint64_t{0}), uint64_t(w) * h);
        for (MachineLoad load : kLoads) {
            for (int32_t threads : {2, 3, 8}) {
                const Outcome many = run(threads, load);
                EXPECT_TRUE(many.bins == single.bins) << threads << " threads" << nameOf(load);
                EXPECT_EQ(many.mean, single.mean) << threads << " threads" << nameOf(load);
                EXPECT_TRUE(many.display == single.display) << threads << " threads" << nameOf(load);
                EXPECT_TRUE(many.channel == single.channel) << threads << " threads" << nameOf(load);
            }
        }
    }
}

// Rotation by any angle: the same pixels, size and progress reports on one
// thread and on many (unequal pixel sizes included).
TEST(ParallelImageTools, RotationSameOnOneThreadAndOnMany)
{
    auto images = gels();
    for (const auto& image : images) {
        // One small and one larger angle, of opposite sign, so both directions of rotation are
        // covered.
        for (double angle : {0.3, -2.0}) {
            SCOPED_TRACE(std::to_string(image->width()) + " x " + std::to_string(image->height()) + " angle "
                         + std::to_string(angle));
            // Hands back the pixels and fills the fractions and the two size values through its
            // arguments, so a caller must read those after the call.
            auto run = [&](int32_t threads, std::vector<double>& fractions, float* size) {
                ThreadLimitScope limit(threads);
                RecordingProgress progress;
                // The factors 0.1 and 0.12 make pixels higher than they are wide: 100 columns
                // measure 10, 100 rows measure 12.
                const auto result = ImageTools(image.get()).rotate(angle, image->width() * 0.1f,
                                                                   image->height() * 0.12f, size, &progress);
                fractions = progress.fractions;
                // A missing result turns into an empty list, which the ASSERT below catches for
                // the reference run and the comparison catches for the others.
                return result ? pixelsOf(*result) : std::vector<uint16_t>{};
            };
            std::vector<double> singleFractions;
            float singleSize[2] = {0, 0};
            const std::vector<uint16_t> single = run(1, singleFractions, singleSize);
            ASSERT_FALSE(single.empty());
            EXPECT_FALSE(singleFractions.empty());
            for (int32_t threads : {3, 8}) {
                std::vector<double> fractions;
                float size[2] = {0, 0};
                EXPECT_TRUE(run(threads, fractions, size) == single) << threads << " threads";
                EXPECT_EQ(fractions, singleFractions) << threads << " threads";
                // The size is compared exactly, without a tolerance, since it must not depend on
                // how the rows were split.
                EXPECT_EQ(size[0], singleSize[0]);
                EXPECT_EQ(size[1], singleSize[1]);
            }
        }
    }
}

// The disk median still stops at the cancel question on many threads, with no
// partial result.
TEST(ParallelFilters, CancelledDiskMedianOnManyThreadsLeavesNoResult)
{
    const auto images = gels();
    // Declared after the images, so the claim is released before the image it refers to is
    // destroyed.
    RawImageConstClaim claim(*images[0]);
    ImageBuffer16 source(claim.height(), claim.width());
    std::memcpy(source.data, claim.data(), static_cast<std::size_t>(claim.byteCount()));
    ThreadLimitScope four(4);
    RecordingProgress progress(2);
    // Given a size beforehand, so that an empty buffer at the end shows the cancelled filter
    // cleared it.
    ImageBuffer16 result(5, 5);
    EXPECT_FALSE(medianFilterDisk(source, result, 3, &progress));
    EXPECT_TRUE(result.isEmpty());
    // Radius 3 takes 6 rows off the height, and reports come 200 output rows apart. The second
    // report is the last one, also when several threads share the work.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.0, 200.0 / (claim.height() - 6)}));
}

TEST(ParallelRows, BlocksCoverEveryRowOnceAndHonourTheLimit)
{
    // One split to check: the thread limit, the rows to share, the fewest rows worth a block, the
    // load, and the number of blocks expected from these.
    struct Case
    {
        int32_t limit, rows, minimumRows;
        MachineLoad load;
        int32_t blocks;
    };
    // The expected counts follow one pattern: rows / minimumRows, at least 1 if there are rows,
    // capped by the limit when busy and by twice the limit when quiet. So 100 rows of at least 30
    // give 3 blocks under a limit of 8, 10 rows of at least 16 still give 1, and 7 rows on a quiet
    // machine with limit 4 give 7, not 8. A limit of 1 stays at one block.
    const MachineLoad busy = MachineLoad::Busy, quiet = MachineLoad::Quiet;
    // A quiet machine cuts two blocks a thread, so that threads that start
    // late leave their share to the others.
    const Case cases[] = {
        {4, 100, 1, busy, 4},  {4, 3, 1, busy, 3},   {8, 100, 30, busy, 3}, {1, 100, 1, busy, 1},
        {3, 10, 16, busy, 1},  {5, 0, 1, busy, 0},   {4, 100, 1, quiet, 8}, {4, 7, 1, quiet, 7},
        {8, 100, 30, quiet, 3}, {1, 100, 1, quiet, 1}, {3, 10, 16, quiet, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " threads, " + std::to_string(c.rows) + " rows" + nameOf(c.load));
        ThreadLimitScope limit(c.limit, c.load);
        EXPECT_EQ(analysisThreadLimit(), c.limit);
        // The callback may run on several threads at once, and appending to the shared vector from
        // two of them would be a data race.
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> blocks;
        // Counts visits instead of setting flags, so a row handed to two blocks shows as 2 and a
        // forgotten one as 0.
        std::vector<int> seen(static_cast<std::size_t>(c.rows), 0);
        parallelRows(c.rows, c.minimumRows, [&](int32_t first, int32_t end) {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.emplace_back(first, end);
            for (int32_t y = first; y < end; ++y)
                ++seen[static_cast<std::size_t>(y)];
        });
        // With no rows the callback must not be called at all, hence 0 blocks in that case.
        EXPECT_EQ(static_cast<int32_t>(blocks.size()), c.blocks);
        EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(c.rows), 1));
    }
}

TEST(ParallelRows, FailureInABlockReachesTheCaller)
{
    // Several threads are needed here: an exception that escaped a helper thread would end the
    // process, so parallelRows has to catch it there and rethrow it on the calling thread.
    ThreadLimitScope limit(4);
    EXPECT_THROW(parallelRows(64, 1,
                              [](int32_t first, int32_t) {
                                  // The block that starts at row 0 succeeds and the later ones
                                  // throw, so the failure must be seen even though part of the
                                  // work went well.
                                  if (first > 0)
                                      throw std::runtime_error("block failed");
                              }),
                 std::runtime_error);
}

// Two callers at once, each with blocks that split rows again: every row of
// every call is visited once, whether a call got the helper threads or ran
// on its own thread.
TEST(ParallelRows, NestedAndSimultaneousCallsCoverEveryRowOnce)
{
    ThreadLimitScope limit(4);
    constexpr int32_t kOuter = 40, kInner = 50;
    // Marks one cell for each pair of outer and inner row. The index y * 50 + x runs from 0 to 39
    // * 50 + 49 = 1999, the last of the 2000 cells. The counters are atomic so that a cell wrongly
    // visited by two threads is still counted reliably.
    auto run = [](std::vector<std::atomic<int>>& seen) {
        parallelRows(kOuter, 1, [&](int32_t first, int32_t end) {
            for (int32_t y = first; y < end; ++y) {
                parallelRows(kInner, 1, [&](int32_t innerFirst, int32_t innerEnd) {
                    for (int32_t x = innerFirst; x < innerEnd; ++x)
                        ++seen[static_cast<std::size_t>(y * kInner + x)];
                });
            }
        });
    };
    // How the two callers overlap varies from run to run, so the test repeats to meet more than
    // one interleaving.
    for (int round = 0; round < 20; ++round) {
        // New vectors each round start with all counters at zero.
        std::vector<std::atomic<int>> a(kOuter * kInner), b(kOuter * kInner);
        std::thread other([&] { run(b); });
        run(a);
        // Must come before the counters are read, and before a failing ASSERT can leave the
        // function: destroying a thread that is still joinable terminates the program.
        other.join();
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].load(), 1) << "round " << round << ", cell " << i;
            ASSERT_EQ(b[i].load(), 1) << "round " << round << ", cell " << i;
        }
    }
}

TEST(ParallelRows, EnvironmentLimitsThreadsUnlessSetInProgram)
{
    const char* saved = std::getenv("LUMISTO_THREADS");
    // The text is copied because a later setenv may invalidate the pointer from getenv. The
    // pointer itself is afterwards only tested for null, to tell an unset variable from a set one.
    const std::string restore = saved ? saved : "";
    setenv("LUMISTO_THREADS", "3", 1);
    EXPECT_EQ(analysisThreadLimit(), 3);
    {
        // A limit set in the program wins over the variable while this scope lives; after it the
        // variable counts again, which the loop below depends on.
        ThreadLimitScope limit(2);
        EXPECT_EQ(analysisThreadLimit(), 2);
    }
    // Not a positive whole number: every core.
    for (const char* bad : {"0", "-2", "four", "2x", ""}) {
        setenv("LUMISTO_THREADS", bad, 1);
        EXPECT_GE(analysisThreadLimit(), 1) << bad;
        // With the variable removed the function gives its default, which becomes the yardstick
        // for the bad value. The value then has to be set again, since this call erased it.
        unsetenv("LUMISTO_THREADS");
        const int32_t cores = analysisThreadLimit();
        setenv("LUMISTO_THREADS", bad, 1);
        // The whole text has to be a number: "2x" must not be read as 2 but lead to the same
        // default as no variable.
        EXPECT_EQ(analysisThreadLimit(), cores) << bad;
    }
    if (saved)
        setenv("LUMISTO_THREADS", restore.c_str(), 1);
    else
        unsetenv("LUMISTO_THREADS");
}

TEST(PixelMemory, LargeBlocksStartOnAHugePageBoundary)
{
    // The sizes cover both sides of the huge page threshold, the threshold itself, and one that is
    // not a multiple of it.
    for (std::size_t bytes : {std::size_t(1), std::size_t(4096), kHugePageBytes - 2, kHugePageBytes,
                              kHugePageBytes * 3 + 17}) {
        void* memory = allocatePixelMemory(bytes);
        ASSERT_NE(memory, nullptr);
        // Smaller blocks carry no promise about alignment, so the boundary is checked from one
        // full huge page upwards.
        if (bytes >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kHugePageBytes, 0u) << bytes;
        }
        // The whole block is usable.
        std::memset(memory, 0xA5, bytes);
        releasePixelMemory(memory);
    }
    // Releasing a null pointer has to be accepted, as with free.
    releasePixelMemory(nullptr);
    // 1200 x 1000 pixels of 2 bytes are 2400000 bytes, more than one page of 2 MiB (2097152), so
    // the image's pixels must be aligned as well.
    auto image = createRawImage(ImageSize{1200, 1000}, 65535);
    RawImageConstClaim claim(*image);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(claim.data()) % kHugePageBytes, 0u);
}

TEST(PixelMemory, ReleasedLargeBlocksServeTheNextRequestOfTheirSize)
{
    // Empties the store of kept blocks first, because blocks left by earlier tests could otherwise
    // answer the requests below.
    releaseKeptPixelMemory();
    // Same rounded size (3 x 2 MiB): the kept block comes back.
    void* first = allocatePixelMemory(kHugePageBytes * 3 - 100);
    std::memset(first, 1, kHugePageBytes * 3 - 100);
    releasePixelMemory(first);
    // 2 pages + 1 byte and 3 pages - 100 bytes both round up to 3 pages, which is why a request of
    // a different length can get the first block back.
    void* again = allocatePixelMemory(kHugePageBytes * 2 + 1);
    EXPECT_EQ(again, first);
    // Another rounded size does not take it.
    void* other = allocatePixelMemory(kHugePageBytes * 4);
    EXPECT_NE(other, again);
    std::memset(other, 2, kHugePageBytes * 4);
    releasePixelMemory(again);
    releasePixelMemory(other);

    // No more than the limit is kept: the oldest blocks go first.
    const std::size_t bytes = kKeptPixelMemoryBytes / 2;
    // The three blocks are allocated before any is released, so they are distinct and none can be
    // a reused one of the others.
    void* a = allocatePixelMemory(bytes);
    void* b = allocatePixelMemory(bytes);
    void* c = allocatePixelMemory(bytes);
    releasePixelMemory(a);
    releasePixelMemory(b);
    releasePixelMemory(c);
    void* d = allocatePixelMemory(bytes);
    void* e = allocatePixelMemory(bytes);
    // After the releases b and c remain, while a was dropped. The test leaves open which of the
    // two comes back first, but one block must not be handed out twice.
    EXPECT_TRUE(d == c || d == b);
    EXPECT_TRUE(e == c || e == b);
    EXPECT_NE(d, e);
    // A block larger than the limit is never kept.
    void* huge = allocatePixelMemory(kKeptPixelMemoryBytes + kHugePageBytes);
    releasePixelMemory(huge);
    releasePixelMemory(d);
    releasePixelMemory(e);
    // Gives back what is still kept, so this test leaves no large blocks behind for the ones after
    // it.
    releaseKeptPixelMemory();
}
