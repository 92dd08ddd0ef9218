/*
 * Reworks the pixels of one image held by pointer, either in place or into a new image built from
 * it. The flips, the half turn and the inversion take a writing claim, reorder or recompute
 * values, then mark the image modified. Both quarter turns run through one shared routine, and a
 * crop copies clipped row pieces. The free rotation first works out the size of the output from
 * the turned corners, then walks the output rows and samples the source backwards for each pixel,
 * sharing the rows among threads.
 */
#include "image/ImageTools.h"

#include "model/Geometry.h"
#include "system/ParallelRows.h"
#include "system/OsServices.h"
#include "system/ProgressIndicator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace OstrelNative {

namespace {
// A quarter turn gives up when its first tenth of rows takes longer.
constexpr uint32_t kQuarterTurnTimeoutMs = 120000;
} // namespace

// The pointer is kept but not owned: the destructor leaves the image alone, so it must outlive
// this object.
ImageTools::ImageTools(RawImage* image) : mImage(image) {}

ImageTools::~ImageTools() = default;

bool ImageTools::flipVertical()
{
    // Without an accessor there is nothing to flip; this still counts as success and leaves the
    // modified flag as it was.
    if (!mImage->accessor())
        return true;
    RawImageClaim claim(*mImage);
    const int32_t width = claim.width();
    const int32_t height = claim.height();
    std::vector<uint16_t> temp(static_cast<std::size_t>(width));
    const std::size_t rowBytes = sizeof(uint16_t) * static_cast<std::size_t>(width);
    // Stopping at half the height swaps each pair once; going on would swap them back. With 5
    // rows, rows 0 and 4 and rows 1 and 3 change places and row 2 stays.
    for (int32_t y = 0; y < height / 2; ++y) {
        uint16_t* upper = claim.row(y);
        uint16_t* lower = claim.row(height - 1 - y);
        std::memcpy(temp.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, temp.data(), rowBytes);
    }
    mImage->setModified(true);
    return true;
}

bool ImageTools::flipHorizontal()
{
    if (!mImage->accessor())
        return true;
    RawImageClaim claim(*mImage);
    const int32_t width = claim.width();
    for (int32_t y = 0; y < claim.height(); ++y) {
        uint16_t* line = claim.row(y);
        std::reverse(line, line + width);
    }
    mImage->setModified(true);
    return true;
}

// Reversing the whole buffer as one run turns both axes at once, because the pixel at (x, y) lands
// at (width - 1 - x, height - 1 - y). This relies on the rows following each other without gaps.
bool ImageTools::rotate180()
{
    RawImageClaim claim(*mImage);
    uint16_t* pixels = claim.data();
    if (pixels)
        std::reverse(pixels, pixels + claim.pixelCount());
    mImage->setModified(true);
    return true;
}

bool ImageTools::invert()
{
    RawImageClaim claim(*mImage);
    uint16_t* pixels = claim.data();
    const uint16_t top = mImage->maxValue();
    const int64_t count = pixels ? claim.pixelCount() : 0;
    // The subtraction is done in int and then narrowed, so a pixel above the maximum wraps: with
    // top 4095, a value of 5000 gives -905 and is stored as 64631.
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = static_cast<uint16_t>(top - pixels[i]);
    mImage->setModified(true);
    return true;
}

std::unique_ptr<RawImage> ImageTools::rotateLeft()
{
    return quarterTurn(true);
}

std::unique_ptr<RawImage> ImageTools::rotateRight()
{
    return quarterTurn(false);
}

// Builds the turned image row by row, reading one source column for each output row, which is why
// the result is created with height and width exchanged. Returns null without an accessor or on
// the time limit, and the unfinished result is then freed by its unique_ptr.
std::unique_ptr<RawImage> ImageTools::quarterTurn(bool left)
{
    if (!mImage->accessor())
        return nullptr;
    const int32_t width = mImage->width();
    const int32_t height = mImage->height();
    std::unique_ptr<RawImage> result(new RawImage(*mImage, false, height, width));
    {
        RawImageConstClaim from(*mImage);
        RawImageClaim to(*result);
        const Stopwatch stopwatch;
        const uint16_t* source = from.data();
        // New row y' is a source column, read top to bottom for a left turn
        // and bottom to top for a right turn.
        for (int32_t y = 0; y < width; ++y) {
            uint16_t* out = to.row(y);
            if (left) {
                // For a left turn output row 0 is the last source column, so with a width of 4 the
                // rows come from columns 3, 2, 1 and 0.
                const uint16_t* in = source + (width - 1 - y);
                for (int32_t x = 0; x < height; ++x)
                    out[x] = in[static_cast<int64_t>(x) * width];
            } else {
                const uint16_t* in = source + y;
                for (int32_t x = 0; x < height; ++x)
                    out[x] = in[static_cast<int64_t>(height - 1 - x) * width];
            }
            // The 64-bit count keeps the product by 100 from overflowing. With a width of 1000 the
            // clock is looked at after rows 1 to 99, since row 100 already gives 10; a width of 10
            // or less never reaches the clock.
            const int64_t rowsDone = y + 1;
            if (rowsDone * 100 / width < 10 && stopwatch.elapsedMs() > kQuarterTurnTimeoutMs)
                return nullptr;
        }
    }
    result->setModified(true);
    return result;
}

std::unique_ptr<RawImage> ImageTools::crop(int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    // The edges are inclusive and rows grow downwards, so top must not exceed bottom; equal edges
    // ask for a single row or column.
    if (left > right || top > bottom || !mImage->accessor())
        return nullptr;
    const PixelRect area = PixelRect{left, bottom, right, top}.clippedTo(mImage->size());
    if (area.isEmpty())
        return nullptr;
    const int32_t width = area.width();
    const int32_t height = area.height();
    std::unique_ptr<RawImage> result(new RawImage(*mImage, false, width, height));
    RawImageConstClaim from(*mImage);
    RawImageClaim to(*result);
    const std::size_t rowBytes = sizeof(uint16_t) * static_cast<std::size_t>(width);
    // Row y of the result starts at column area.left of source row area.top + y. The clipping
    // above keeps these reads inside the source.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to.row(y), from.row(area.top + y) + area.left, rowBytes);
    return result;
}

std::unique_ptr<RawImage> ImageTools::rotate(double angle, float width, float height, float* outputSize,
                                             ProgressIndicator* progress)
{
    const int32_t w = mImage->width();
    const int32_t h = mImage->height();
    // Pixel sizes come from the physical size; none of them may be 0.
    if (w <= 0 || h <= 0 || !mImage->accessor() || !(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width)
        || !std::isfinite(height) || !std::isfinite(angle))
        return nullptr;
    const int32_t cx = w / 2;
    const int32_t cy = h / 2;
    // Physical size of one source pixel. The angle applies to physical distances, so unequal pixel
    // sizes must be taken out before turning and put back afterwards.
    const double sx = static_cast<double>(width) / w;
    const double sy = static_cast<double>(height) / h;
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    // Output pixel size along each turned axis. At angle 0 it equals the source's; with sx 1 and
    // sy 2, a turn of 90 degrees gives pw 2 and ph 1.
    const double pw = 1.0 / std::sqrt((cosA / sx) * (cosA / sx) + (sinA / sy) * (sinA / sy));
    const double ph = 1.0 / std::sqrt((sinA / sx) * (sinA / sx) + (cosA / sy) * (cosA / sy));

    double minX = cx, maxX = cx, minY = cy, maxY = cy;
    const int32_t cornersX[4] = {0, w - 1, w - 1, 0};
    const int32_t cornersY[4] = {0, 0, h - 1, h - 1};
    for (int i = 0; i < 4; ++i) {
        const double dx = cornersX[i] - cx;
        const double dy = cornersY[i] - cy;
        // The corner's offset from the centre is scaled to physical units, turned, and divided by
        // the output pixel size. Just the extent of the four results is used further on, not their
        // position.
        const double X = cx + (dx * sx * cosA - dy * sy * sinA) / pw;
        const double Y = cy + (dx * sx * sinA + dy * sy * cosA) / ph;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    // Very unequal pixel sizes can ask for an output past any image size.
    const double limit = std::numeric_limits<int32_t>::max() / 2;
    // Written as a negated test so that NaN is refused as well. Half the int32 range for each
    // bound keeps the difference plus 1 below within int32.
    if (!(std::fabs(minX) < limit && std::fabs(maxX) < limit && std::fabs(minY) < limit && std::fabs(maxY) < limit))
        return nullptr;
    const int32_t newWidth = roundToInt(maxX) - roundToInt(minX) + 1;
    const int32_t newHeight = roundToInt(maxY) - roundToInt(minY) + 1;
    const float outWidth = static_cast<float>(pw * newWidth);
    const float outHeight = static_cast<float>(ph * newHeight);
    if (outputSize) {
        outputSize[0] = outWidth;
        outputSize[1] = outHeight;
    }
    // Taken back from the rounded float sizes, so that sampling uses the same pixel size as the
    // one reported to the caller.
    const double pw2 = static_cast<double>(outWidth) / newWidth;
    const double ph2 = static_cast<double>(outHeight) / newHeight;

    std::unique_ptr<RawImage> result(new RawImage(*mImage, false, newWidth, newHeight));
    RawImageConstClaim from(*mImage);
    RawImageClaim to(*result);
    auto sourcePixel = [&](int32_t x, int32_t y) -> double {
        return x >= 0 && x < w && y >= 0 && y < h ? from.row(y)[x] : 0.0;
    };
    // Moving one output column to the right moves the source position by this much, which spares
    // the full formula for each pixel.
    const double stepX = pw2 * cosA / sx;
    const double stepY = pw2 * sinA / sy;
    const int32_t dx0 = -(newWidth / 2);
    auto rotateRow = [&](int32_t row) {
        const double dy = row - newHeight / 2;
        // The start is computed afresh for each row, so rounding errors of the added steps do not
        // carry over and the result does not depend on how threads split the rows. The output's
        // middle pixel maps to (cx, cy).
        double x = cx + (pw2 * cosA * dx0 - ph2 * sinA * dy) / sx;
        double y = cy + (pw2 * sinA * dx0 + ph2 * cosA * dy) / sy;
        uint16_t* out = to.row(row);
        for (int32_t col = 0; col < newWidth; ++col, x += stepX, y += stepY) {
            const double fx = std::floor(x);
            const double fy = std::floor(y);
            // Skips positions with no neighbour inside the source, and bounds the values before
            // the casts to int32. At x = -0.25 the floor is -1 and the pixel is kept, with column
            // 0 weighted 0.75.
            if (fx + 1 < 0 || fx >= w || fy + 1 < 0 || fy >= h) {
                out[col] = 0;
                continue;
            }
            const int32_t x0 = static_cast<int32_t>(fx);
            const int32_t y0 = static_cast<int32_t>(fy);
            const double tx = x - fx;
            const double ty = y - fy;
            // Neighbours outside the source count as 0, unweighted.
            const double value = (1 - tx) * (1 - ty) * sourcePixel(x0, y0) + tx * (1 - ty) * sourcePixel(x0 + 1, y0)
                + (1 - tx) * ty * sourcePixel(x0, y0 + 1) + tx * ty * sourcePixel(x0 + 1, y0 + 1);
            const double rounded = std::floor(value + 0.5);
            out[col] = static_cast<uint16_t>(std::min(std::max(rounded, 0.0), 65535.0));
        }
    };
    // Rows go from the last up, as always, in steps of 300: before each step
    // this thread reports the progress of its rows that are multiples of 50,
    // in that order; the step's rows are then shared among the threads. Each
    // row is computed on its own.
    constexpr int32_t kStepRows = 300;
    for (int32_t end = newHeight; end > 0;) {
        // With 700 rows the steps are 600 to 699, 300 to 599 and 0 to 299; before the first one,
        // rows 650 and 600 are reported as 50/700 and 100/700.
        const int32_t begin = (end - 1) / kStepRows * kStepRows;
        if (progress) {
            for (int32_t row = (end - 1) / 50 * 50; row >= begin; row -= 50)
                progress->setProgress(static_cast<double>(newHeight - row) / newHeight);
        }
        parallelRows(end - begin, 16, [&](int32_t first, int32_t last) {
            for (int32_t row = begin + first; row < begin + last; ++row)
                rotateRow(row);
        });
        end = begin;
    }
    return result;
}

} // namespace OstrelNative
