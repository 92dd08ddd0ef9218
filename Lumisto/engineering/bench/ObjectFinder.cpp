/*
 * Turns a gel region into a list of band rectangles by way of edge masks. findObjects crops,
 * stretches and resizes the region, derives three background-reduced pictures and hands them to
 * edgePass twice, each time with its own thresholds and smoothing. Each pass merges the masks of
 * the three pictures into one, and labelRegions cuts it into areas and drops those outside the
 * limits. Masks use 0 for object and 1 for background throughout, and the helpers rely on it. The
 * limits apply to working-copy pixels, before the boxes are scaled back.
 */
#include "bench/ObjectFinder.h"

#include "bench/CannyEdgeDetector.h"

#include "background/BkgdSubtract.h"
#include "image/DiskFilters.h"
#include "image/FloodFill.h"
#include "image/ImageBuffer16.h"
#include "image/ImageTools.h"
#include "image/RawImage.h"

#include <CImg.h>

#include <algorithm>

namespace {

constexpr int kWorkingWidth = 640;
// Also the width of the padding in diskBackgrounds, so a disk centred on a border pixel still lies
// within the padded buffer.
constexpr int kFilterRadius = 15;

using Pixels = std::vector<uint16_t>;
// 1 for background, 0 for object or edge pixels.
using Mask = std::vector<uint16_t>;

// Shifts the values to start at 0 and stretches them to the full 16 bits. A
// region of one value has no contrast and becomes all 0, which holds no object.
void normalise(Pixels& pixels)
{
    if (pixels.empty())
        return;
    const auto range = std::minmax_element(pixels.begin(), pixels.end());
    const uint16_t smallest = *range.first;
    const int largest = *range.second - smallest;
    if (largest == 0) {
        std::fill(pixels.begin(), pixels.end(), uint16_t{0});
        return;
    }
    // With values from 100 to 300 the factor is 327.675, and a pixel of 200 becomes 32767, the
    // fraction being cut off.
    const double factor = 65535.0 / largest;
    for (uint16_t& v : pixels)
        v = static_cast<uint16_t>((v - smallest) * factor);
}

// Makes an independent copy, so flood fills on it leave the caller's pixels untouched. The pointer
// must give at least w times h values.
std::unique_ptr<OstrelNative::RawImage> imageOf(const uint16_t* pixels, int w, int h)
{
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{w, h}, 0xFFFF);
    OstrelNative::RawImageClaim claim(*image);
    std::copy_n(pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h), claim.data());
    return image;
}

// Disk median and mean of the working copy, the copy padded with 0 so that
// both keep its size.
void diskBackgrounds(const Pixels& work, int w, int h, Pixels& median, Pixels& mean)
{
    // The buffer takes rows before columns: a copy of 640 by 480 becomes 510 rows of 670 columns.
    OstrelNative::ImageBuffer16 padded(h + 2 * kFilterRadius, w + 2 * kFilterRadius);
    for (int y = 0; y < padded.rows; ++y)
        std::fill_n(padded.row(y), padded.cols, uint16_t{0});
    for (int y = 0; y < h; ++y)
        std::copy_n(work.data() + static_cast<std::size_t>(y) * w, w, padded.row(y + kFilterRadius) + kFilterRadius);
    OstrelNative::ImageBuffer16 result;
    // Copies only what both sizes have in common and leaves the rest 0. Both filters write to the
    // same result buffer, so the median must be taken out before the mean is computed.
    const auto take = [&](Pixels& out) {
        out.assign(static_cast<std::size_t>(w) * h, 0);
        for (int y = 0; y < std::min(h, result.rows); ++y)
            std::copy_n(result.row(y), std::min(w, result.cols), out.data() + static_cast<std::size_t>(y) * w);
    };
    OstrelNative::medianFilterDisk(padded, result, kFilterRadius);
    take(median);
    OstrelNative::meanFilterDisk(padded, result, kFilterRadius);
    take(mean);
}

Pixels floatingSquareSubtracted(const Pixels& work, int w, int h)
{
    auto image = imageOf(work.data(), w, h);
    OstrelNative::BkgdSubtract subtract(image.get(), nullptr);
    subtract.method = OstrelNative::BkgdSubtract::FloatingSquare;
    subtract.radius = kFilterRadius;
    subtract.clearBackgroundImage();
    subtract.clearSubtractedImage();
    subtract.fillPits(false);
    subtract.computeSamplePoints(false);
    // The subtracted image is built from the background, so these two calls keep this order.
    subtract.buildBackgroundImage();
    subtract.buildSubtractedImage();
    // Stays all 0, at the full size, if no subtracted image comes out, so later steps can still
    // index it.
    Pixels out(static_cast<std::size_t>(w) * h, 0);
    if (subtract.subtractedImage) {
        const OstrelNative::RawImageConstClaim claim(*subtract.subtractedImage);
        std::copy_n(claim.data(), out.size(), out.begin());
    }
    return out;
}

// Clips at 0, because 500 minus 700 would wrap to 65336 in 16 bits and look like a bright spot. b
// must be at least as long as a.
Pixels positiveDifference(const Pixels& a, const Pixels& b)
{
    Pixels out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] > b[i] ? static_cast<uint16_t>(a[i] - b[i]) : 0;
    return out;
}

Mask edgeMask(const Pixels& source, int w, int h, double sigma, double low, double high)
{
    std::vector<uint8_t> bytes(source.size());
    // Keeps the high byte, as the detector takes 8-bit pixels: 4660 becomes 18.
    for (std::size_t i = 0; i < source.size(); ++i)
        bytes[i] = static_cast<uint8_t>(source[i] >> 8);
    std::vector<uint8_t> edges;
    detectCannyEdges(bytes.data(), h, w, static_cast<float>(sigma), static_cast<float>(low), static_cast<float>(high),
                     edges, nullptr);
    Mask mask(source.size());
    // Only 255 in the detector's output counts as background; any other value becomes 0, an object
    // pixel.
    for (std::size_t i = 0; i < source.size(); ++i)
        mask[i] = edges[i] == 255 ? 1 : 0;
    return mask;
}

// Background that cannot reach the border lies inside edges: it joins the object.
void fillEnclosed(Mask& mask, int w, int h)
{
    auto copy = imageOf(mask.data(), w, h);
    {
        OstrelNative::RawImageClaim claim(*copy);
        OstrelNative::FloodFill fill(claim, w, h);
        // The test for 1 skips border pixels that an earlier fill has already reached, so a
        // background area touching the border in many places is filled once.
        const auto seed = [&](int x, int y) {
            if (claim.data()[static_cast<std::size_t>(y) * w + x] == 1)
                fill.fill(x, y, 0);
        };
        for (int x = 0; x < w; ++x) {
            seed(x, h - 1);
            seed(x, 0);
        }
        for (int y = 0; y < h; ++y) {
            seed(w - 1, y);
            seed(0, y);
        }
        // The fills turned all background linked to the border into 0 in the copy, so a 1 still
        // found here is enclosed.
        const uint16_t* left = claim.data();
        for (std::size_t i = 0; i < mask.size(); ++i) {
            if (left[i] == 1)
                mask[i] = 0;
        }
    }
}

// 1 where the window of rows r-3..r+1 and columns c-3..c+1 holds at most 12
// zeros: thin lines go, filled areas stay.
Mask majority(const Mask& mask, int w, int h)
{
    // Running sums: at(y, x) holds the number of zeros above row y and left of column x. The extra
    // row and column of 0 spare the first pixels a special case, and each window then costs four
    // lookups.
    std::vector<int32_t> zeros(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    const auto at = [&](int y, int x) -> int32_t& { return zeros[static_cast<std::size_t>(y) * (w + 1) + x]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            at(y + 1, x + 1) = at(y, x + 1) + at(y + 1, x) - at(y, x) + (mask[static_cast<std::size_t>(y) * w + x] == 0);
    }
    Mask out(mask.size());
    for (int r = 0; r < h; ++r) {
        // The window shrinks at the border while the limit of 12 stays. In row 0 it has at most 2
        // rows of 5 pixels, so that row always becomes background.
        const int r0 = std::max(r - 3, 0), r1 = std::min(r + 1, h - 1);
        for (int c = 0; c < w; ++c) {
            const int c0 = std::max(c - 3, 0), c1 = std::min(c + 1, w - 1);
            const int32_t count = at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0);
            // Of the 25 pixels in a full window, 13 zeros make an object pixel and 12 do not.
            out[static_cast<std::size_t>(r) * w + c] = count <= 12 ? 1 : 0;
        }
    }
    return out;
}

} // namespace

ObjectFinder::ObjectFinder() = default;
ObjectFinder::~ObjectFinder() = default;

// The cast cuts toward zero: a width of 1000 gives -64, and 1200 gives -53 instead of -53.33.
// Narrow regions are enlarged, so 320 gives -200.
int ObjectFinder::workingPercent(int regionWidth)
{
    return regionWidth > 0 ? static_cast<int>(-100.0 * kWorkingWidth / regionWidth) : -100;
}

// Because of the cut percentage the result can miss 640: a width of 1200 gives 53 * 1200 / 100 =
// 636.
int ObjectFinder::workingWidth(int regionWidth)
{
    // CImg's own integer arithmetic for a percentage size.
    return std::max(1, -workingPercent(regionWidth) * regionWidth / 100);
}

// Both pixel limits are exclusive, so 50 and 400 admit counts of 51 to 399. The sides are
// differences of inclusive edges: at a ratio of 0.5, a box with 20 between left and right needs
// less than 10 between top and bottom. An area one pixel wide always fails.
bool ObjectFinder::keepsRegion(const Region& r) const
{
    return minPixels < static_cast<int64_t>(r.count) && static_cast<int64_t>(r.count) < maxPixels
           && (r.right - r.left) * hwRatio > (r.bottom - r.top);
}

std::vector<ObjectFinder::Region> ObjectFinder::labelRegions(std::vector<uint16_t>& mask, int w, int h) const
{
    std::vector<Region> regions;
    auto image = imageOf(mask.data(), w, h);
    OstrelNative::RawImageClaim claim(*image);
    OstrelNative::FloodFill fill(claim, w, h);
    uint16_t* data = claim.data();
    // Differs from both mask values, so the scan does not take a labelled area twice and a
    // rejected one can still be refilled from its seed.
    constexpr uint16_t kLabelled = 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (data[static_cast<std::size_t>(y) * w + x] != 0)
                continue;
            OstrelNative::PixelRect box;
            Region r;
            r.count = static_cast<uint32_t>(fill.fill(x, y, kLabelled, &box));
            r.left = static_cast<uint16_t>(box.left);
            r.right = static_cast<uint16_t>(box.right);
            r.top = static_cast<uint16_t>(box.top);
            r.bottom = static_cast<uint16_t>(box.bottom);
            r.seedX = static_cast<uint16_t>(x);
            r.seedY = static_cast<uint16_t>(y);
            regions.push_back(r);
        }
    }
    // Regions that fail the limits go back to background.
    std::vector<Region> kept;
    for (const Region& r : regions) {
        if (keepsRegion(r))
            kept.push_back(r);
        else
            fill.fill(r.seedX, r.seedY, 1);
    }
    // Labelled areas that survived hold 2 and go back to 0, so the caller's mask keeps the usual
    // two values.
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = data[i] == 1 ? 1 : 0;
    return kept;
}

ObjectFinder::ObjectList ObjectFinder::edgePass(const std::vector<const std::vector<uint16_t>*>& sources, int w,
                                                int h, double high, double low, double sigma, double scale) const
{
    // Starts as pure background. A pixel stays 1 only if every source calls it background, so the
    // objects of all sources are united.
    Mask combined(static_cast<std::size_t>(w) * h, 1);
    for (const Pixels* source : sources) {
        Mask mask = edgeMask(*source, w, h, sigma, low, high);
        fillEnclosed(mask, w, h);
        const Mask smooth = majority(mask, w, h);
        for (std::size_t i = 0; i < combined.size(); ++i)
            combined[i] = (combined[i] == 1 && smooth[i] == 1) ? 1 : 0;
    }
    // Removing a region never joins two others, so the regions left are the
    // kept ones, in the same scan order.
    const std::vector<Region> kept = labelRegions(combined, w, h);
    ObjectList objects;
    for (const Region& r : kept) {
        OstrelNative::PixelRect box;
        // One scale serves both axes, as the resize uses the same percentage for both. At 1200 /
        // 636, a left edge of 100 becomes 188.
        box.left = static_cast<int32_t>(scale * r.left);
        box.right = static_cast<int32_t>(scale * r.right);
        box.top = static_cast<int32_t>(scale * r.top);
        box.bottom = static_cast<int32_t>(scale * r.bottom);
        objects.push_back(box);
    }
    return objects;
}

// Returns true even if the crop is empty or nothing is found; the list is then left as it was.
bool ObjectFinder::findObjects(const OstrelNative::PixelRect& gelRect, const OstrelNative::RawImage& image,
                               ObjectList& objects)
{
    Pixels region;
    int regionWidth = 0, regionHeight = 0;
    {
        OstrelNative::ImageTools tools(const_cast<OstrelNative::RawImage*>(&image));
        std::unique_ptr<OstrelNative::RawImage> cropped
            = tools.crop(gelRect.left, gelRect.bottom, gelRect.right, gelRect.top);
        if (!cropped || cropped->width() <= 0 || cropped->height() <= 0)
            return true;
        regionWidth = cropped->width();
        regionHeight = cropped->height();
        const OstrelNative::RawImageConstClaim claim(*cropped);
        // Copies the pixels out, since the crop and its claim end with this block.
        region.assign(claim.data(), claim.data() + claim.pixelCount());
    }
    normalise(region);

    const int percent = workingPercent(regionWidth);
    cimg_library::CImg<uint16_t> resized(region.data(), static_cast<unsigned>(regionWidth),
                                         static_cast<unsigned>(regionHeight), 1, 1, false);
    // Negative sizes are percentages to CImg, so -100 keeps depth and channels. Mode 5 is cubic
    // interpolation.
    resized.resize(percent, percent, -100, -100, 5, ~0u, 0.0f, 0.0f, 0.0f, 0.0f);
    const int w = resized.width();
    const int h = resized.height();
    if (w <= 0 || h <= 0)
        return true;
    // Uses the width really obtained and not 640, so the cut percentage does not shift the boxes.
    const double scale = static_cast<double>(regionWidth) / w;
    Pixels work(resized.data(), resized.data() + static_cast<std::size_t>(w) * h);
    // Interpolation can change the smallest and largest values, so the range is stretched again.
    normalise(work);

    Pixels median, mean;
    diskBackgrounds(work, w, h, median, mean);
    const Pixels subtracted = floatingSquareSubtracted(work, w, h);
    const Pixels medianDiff = positiveDifference(work, median);
    const Pixels meanDiff = positiveDifference(work, mean);
    const std::vector<const Pixels*> sources{&medianDiff, &meanDiff, &subtracted};

    ObjectList found = edgePass(sources, w, h, tHigh1, tLow1, sigma1, scale);
    const ObjectList second = edgePass(sources, w, h, tHigh2, tLow2, sigma2, scale);
    // The passes are joined without comparing boxes, so an area found by both appears twice.
    found.insert(found.end(), second.begin(), second.end());
    for (OstrelNative::PixelRect& r : found) {
        // Boxes count from the crop's corner: with the gel at 50, a left edge of 188 becomes 238.
        r.left += gelRect.left;
        r.right += gelRect.left;
        r.top += gelRect.top;
        r.bottom += gelRect.top;
        objects.push_back(r);
    }
    return true;
}
