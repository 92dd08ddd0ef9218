// The bench's own algorithms: the Canny edge detector, the edge-based object
// finder's working copy and region limits, and the peak-based finder's
// sensitivity.
#include "bench/CDovraBasedObjectFinder.h"
#include "bench/CannyEdgeDetector.h"
#include "bench/ObjectFinder.h"

#include "image/RawImage.h"
#include "system/Exception.h"

#include "SyntheticGel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Runs the detector with fixed thresholds and no direction file (the null). In the result 0 marks
// an edge pixel and 255 the background, which the counts in the tests below rely on.
std::vector<uint8_t> edgesOf(const std::vector<uint8_t>& image, int rows, int cols, float sigma = 1.0f)
{
    std::vector<uint8_t> edges;
    detectCannyEdges(image.data(), rows, cols, sigma, 0.5f, 0.9f, edges, nullptr);
    return edges;
}

// Values are laid out row by row. There must be no more than w x h of them, since the copy runs to
// the end of the vector.
std::unique_ptr<OstrelNative::RawImage> imageOf(int w, int h, const std::vector<uint16_t>& values)
{
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{w, h}, 65535);
    OstrelNative::RawImageClaim claim(*image);
    std::copy(values.begin(), values.end(), claim.data());
    return image;
}

} // namespace

TEST(CannyEdgeDetector, KernelLengthFollowsSigma)
{
    // The lengths fit 1 + 2 x ceil(2.5 x sigma): for 1.5, ceil(3.75) = 4 gives 9. They are odd, so
    // there is one middle weight.
    const std::vector<std::pair<float, std::size_t>> cases = {{2.0f, 11}, {1.5f, 9}, {1.0f, 7}, {0.5f, 5}};
    for (const auto& c : cases) {
        const std::vector<float> kernel = Canny::buildGaussianKernel(c.first);
        EXPECT_EQ(kernel.size(), c.second) << c.first;
        float sum = 0.0f;
        for (float v : kernel)
            sum += v;
        // Weights that add up to one keep the image's brightness when smoothing.
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_GT(kernel[kernel.size() / 2], kernel.front());
    }
}

TEST(CannyEdgeDetector, UniformImageHasNoEdge)
{
    const int rows = 24, cols = 31;
    const std::vector<uint8_t> edges = edgesOf(std::vector<uint8_t>(rows * cols, 77), rows, cols);
    ASSERT_EQ(edges.size(), static_cast<std::size_t>(rows * cols));
    // 255 is background, so all 24 x 31 = 744 pixels must hold it.
    EXPECT_EQ(std::count(edges.begin(), edges.end(), 255), rows * cols);
}

TEST(CannyEdgeDetector, StepGivesOneLineAwayFromTheBorders)
{
    // A horizontal and a vertical step from 0 to 255: one line of edge pixels
    // along the step, never on the outer frame nor on the second-to-last line.
    const int rows = 20, cols = 26;
    for (const bool horizontal : {true, false}) {
        // The horizontal step makes rows 10 to 19 bright, the vertical one columns 13 to 25.
        std::vector<uint8_t> image(rows * cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                image[r * cols + c] = (horizontal ? r >= rows / 2 : c >= cols / 2) ? 255 : 0;
        const std::vector<uint8_t> edges = edgesOf(image, rows, cols);
        std::set<int> lines;
        int count = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (edges[r * cols + c] != 0)
                    continue;
                ++count;
                lines.insert(horizontal ? r : c);
                EXPECT_TRUE(r >= 1 && r <= rows - 3 && c >= 1 && c <= cols - 3) << r << "," << c;
            }
        }
        // Also guards the next line, which reads the first element of the set.
        ASSERT_EQ(lines.size(), 1u) << horizontal;
        // The line may settle on either side of the step, hence the tolerance of one.
        EXPECT_NEAR(*lines.begin(), horizontal ? rows / 2 : cols / 2, 1);
        // Columns 1 to 23 of 26, or rows 1 to 17 of 20: with the position check above, the line
        // has no gaps.
        EXPECT_EQ(count, horizontal ? cols - 3 : rows - 3);
    }
}

TEST(CannyEdgeDetector, DirectionFileHoldsOneFloatPerPixelAndAFailureThrows)
{
    const int rows = 20, cols = 30;
    std::vector<uint8_t> image(rows * cols);
    // An uneven pattern with values from 0 to 250, so that directions vary over the image.
    for (int i = 0; i < rows * cols; ++i)
        image[i] = static_cast<uint8_t>((i * 37) % 251);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("directions.raw"));
    std::vector<uint8_t> edges;
    detectCannyEdges(image.data(), rows, cols, 1.0f, 0.5f, 0.9f, edges, path.toLocal8Bit().constData());
    // 20 x 30 pixels of four bytes each.
    EXPECT_EQ(QFileInfo(path).size(), 2400);

    // The folders in this path are never created, so the file cannot be opened.
    const QString unwritable = dir.filePath(QStringLiteral("missing/folder/directions.raw"));
    try {
        detectCannyEdges(image.data(), rows, cols, 1.0f, 0.5f, 0.9f, edges, unwritable.toLocal8Bit().constData());
        FAIL() << "no failure for an unwritable direction file";
    } catch (const OstrelNative::Exception& error) {
        // Just the start is compared; the temporary folder differs from run to run.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Error opening the file "))) << error.message().toStdString();
    }
}

TEST(CannyEdgeDetector, HysteresisFollowsAnEdgeAsLongAsTheImage)
{
    // Every inner pixel is a weak candidate joined to one strong one: a single
    // edge of about a million pixels, which a call per pixel could not follow.
    const int rows = 1024, cols = 1024;
    std::vector<int16_t> magnitude(rows * cols, 10);
    std::vector<uint8_t> candidates(rows * cols, 128);
    // The one strong pixel, at row 5 and column 5; the others have magnitude 10 and can become
    // edges through their connection to it.
    magnitude[5 * cols + 5] = 1000;
    const std::vector<uint8_t> edges = Canny::traceHysteresis(magnitude, candidates, rows, cols, 0.1f, 0.9f);
    // 1022 x 1022 = 1,044,484. The outer frame is marked as a candidate too, yet must not come out
    // as an edge.
    const auto inner = static_cast<long>((rows - 2) * (cols - 2));
    EXPECT_EQ(std::count(edges.begin(), edges.end(), 0), inner);
}

TEST(ObjectFinder, WorkingCopyIsAbout640PixelsWide)
{
    struct Case
    {
        int regionWidth;
        int percent;
        int width;
    };
    // Percentages are negative for shrinking. 1360 columns need 64000 / 1360 = 47.06 %, cut to 47,
    // and 47 % of 1360 is 639.2, hence 639 and not 640.
    const Case cases[] = {{640, -100, 640}, {800, -80, 640}, {1000, -64, 640}, {1360, -47, 639}, {2000, -32, 640}};
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectFinder::workingPercent(c.regionWidth), c.percent) << c.regionWidth;
        EXPECT_EQ(ObjectFinder::workingWidth(c.regionWidth), c.width) << c.regionWidth;
    }
}

TEST(ObjectFinder, RegionLimitsAreStrict)
{
    ObjectFinder finder; // 50 < count < 400, (right - left) x 0.5 > bottom - top
    struct Case
    {
        uint16_t width; // right - left
        uint16_t height;
        uint32_t count;
        bool kept;
    };
    // At width 30 half is 15, which is not more than height 15; at 31 it is 15.5 and the region
    // stays, so the half must not be cut to a whole number. Counts 50 and 400 are refused, 51 and
    // 399 kept.
    const Case cases[] = {
        {30, 15, 200, false}, {31, 15, 200, true}, {20, 10, 200, false},
        {40, 5, 50, false},   {40, 5, 51, true},   {40, 5, 399, true},   {40, 5, 400, false},
        // Larger than 16 bits: it must not pass for the 64 pixels of its low bits.
        {40, 5, 65600, false},
    };
    for (const Case& c : cases) {
        ObjectFinder::Region r;
        r.left = 10;
        r.right = static_cast<uint16_t>(10 + c.width);
        r.top = 20;
        r.bottom = static_cast<uint16_t>(20 + c.height);
        r.count = c.count;
        EXPECT_EQ(finder.keepsRegion(r), c.kept) << c.width << "x" << c.height << " count " << c.count;
    }
}

TEST(ObjectFinder, FindsBandsInsideTheGelRectangle)
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 900;
    o.height = 500;
    o.laneCount = 6;
    o.laneWidth = 70;
    o.laneSpacing = 120;
    o.bandsPerLane = 5;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    // PixelRect is filled in the order left, bottom, right, top, with rows counted downwards: this
    // is columns 100 to 820 and rows 30 to 460.
    const OstrelNative::PixelRect gelRect{100, 460, 820, 30};
    ObjectFinder finder;
    ObjectFinder::ObjectList objects;
    ASSERT_TRUE(finder.findObjects(gelRect, *gel.image, objects));
    ASSERT_FALSE(objects.empty());
    for (const OstrelNative::PixelRect& r : objects) {
        // Left and top are strict, while right and bottom may lie up to two pixels outside the
        // rectangle.
        EXPECT_TRUE(r.left >= gelRect.left && r.right <= gelRect.right + 2 && r.top >= gelRect.top
                    && r.bottom <= gelRect.bottom + 2)
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        // Follows from the finder's shape rule: a kept region is more than twice as wide as it is
        // high.
        EXPECT_GT(r.right - r.left, r.bottom - r.top);
    }

    // A region of one value holds nothing.
    const auto flat = imageOf(700, 300, std::vector<uint16_t>(700 * 300, 1234));
    objects.clear();
    // Finding nothing still counts as success here, unlike the peak-based finder below, which
    // returns false on a flat image.
    EXPECT_TRUE(finder.findObjects(OstrelNative::PixelRect{0, 299, 699, 0}, *flat, objects));
    EXPECT_TRUE(objects.empty());
}

TEST(CDovraBasedObjectFinder, SensitivityFromTheUpperMedian)
{
    struct Case
    {
        std::vector<uint16_t> values;
        double sensitivity;
    };
    // The expected value is 65542.75 x median^-0.5994. The median is the element at index size / 2
    // after sorting: {0, 0, 1, 1} gives 1, so the factor is 1, and {0, 0, 0, 7} gives 0, whose
    // negative power is infinite.
    const Case cases[] = {
        {{0, 0, 1, 1}, 65542.75},                                   // upper median of an even count
        {{1, 1, 1}, 65542.75},
        {{5, 100, 100, 9000, 9000}, 65542.75 * std::pow(100.0, -0.5994)},
        {{0, 0, 0, 7}, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const auto image = imageOf(static_cast<int>(c.values.size()), 1, c.values);
        // Allows for rounding in the last digits, and two equal infinities also pass.
        EXPECT_DOUBLE_EQ(CDovraBasedObjectFinder::calibrateSensitivity(*image), c.sensitivity);
    }
}

TEST(CDovraBasedObjectFinder, FindsBandsOfTheGelAndNothingOnAFlatImage)
{
    LumistoTest::SyntheticGelOptions o;
    o.width = 400;
    o.height = 300;
    o.laneCount = 3;
    o.laneWidth = 60;
    o.laneSpacing = 110;
    o.bandsPerLane = 4;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(o);
    CDovraBasedObjectFinder finder;
    // Set by hand, so this test does not depend on the calibration tested above.
    finder.sensitivity = 1000.0;
    CDovraBasedObjectFinder::ObjectList objects;
    const OstrelNative::PixelRect gelRect{20, 290, 380, 10};
    EXPECT_TRUE(finder.findObjects(gelRect, *gel.image, objects));
    EXPECT_FALSE(objects.empty());
    for (const OstrelNative::PixelRect& r : objects) {
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
        // Objects keep one row clear of the rectangle's top and bottom: rows 11 to 289 for a
        // rectangle from 10 to 290.
        EXPECT_GE(r.top, gelRect.top + 1);
        EXPECT_LE(r.bottom, gelRect.bottom - 1);
    }

    const auto flat = imageOf(200, 100, std::vector<uint16_t>(200 * 100, 500));
    objects.clear();
    EXPECT_FALSE(finder.findObjects(OstrelNative::PixelRect{0, 99, 199, 0}, *flat, objects));
    EXPECT_TRUE(objects.empty());
}
