/*
 * Subtracts a dark image from an acquired image in place, pixel by pixel. Both public subtract
 * methods end in subtractScaled, which checks that the images match, claims their pixels and
 * shares the rows among threads. A negative scale selects the integer routine for a plain dark,
 * while a reference dark passes the ratio of exposure times and gets the floating-point one. The
 * developer switches are read again on each call.
 */
#include "corrections/DarkCurrentImage.h"

#include "corrections/DeveloperSwitches.h"
#include "system/Exception.h"
#include "system/ParallelRows.h"

#include <algorithm>

namespace OstrelNative {

namespace {

bool darkSwitchedOff()
{
    int value = 0;
    // A switch that does not parse as a number leaves the subtraction on, and so does the value 0.
    return parseDecimalInt(developerSwitch("NO_DARK"), value) && value != 0;
}

uint16_t darkOffset()
{
    uint16_t value = 0;
    return parseDecimalUInt16(developerSwitch("DRK_SUB_OFFSET"), value) ? value : 0;
}

} // namespace

DarkCurrentImage::DarkCurrentImage(const ImageSize& size, uint16_t maxValue, bool allocate)
    : RawImage(size, maxValue, allocate)
{
}

DarkCurrentImage::~DarkCurrentImage() = default;

void DarkCurrentImage::subtract(RawImage& image) const
{
    subtractScaled(image, -1.0);
}

namespace {

// A fold larger than the maximum value (a dark above its own range, or a
// reference scaled up) stops at the maximum value like any other result.
void subtractFoldedRow(uint16_t* __restrict out, const uint16_t* __restrict d, int64_t count, int32_t offset,
                       uint16_t m)
{
    // With no offset, 100 minus a dark of 130 gives -30 and is stored as 30. A pixel at or above m
    // is kept, offset included. The sums stay within 32 bits because the inputs are 16-bit values.
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t v = out[i];
        const int32_t c = v + offset - d[i];
        const int32_t folded = std::min<int32_t>(c < 0 ? -c : c, m);
        out[i] = v >= m ? v : static_cast<uint16_t>(folded);
    }
}

void subtractScaledRow(uint16_t* __restrict out, const uint16_t* __restrict d, int64_t count, int32_t offset,
                       uint16_t m, double scale)
{
    const double ceiling = m;
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t v = out[i];
        const double g = static_cast<double>(v) + offset - scale * d[i];
        // Limited before the conversion, since casting a double beyond the 16-bit range is
        // undefined. The cast drops the fraction: 100 minus 0.5 times 31 is 84.5 and is stored as
        // 84.
        const double folded = std::min(g < 0.0 ? -g : g, ceiling);
        out[i] = v >= m ? v : static_cast<uint16_t>(folded);
    }
}

} // namespace

void DarkCurrentImage::subtractScaled(RawImage& image, double scale) const
{
    // Tested before the size and range checks, so with the subtraction switched off even an image
    // that does not match is accepted and left as it is.
    if (darkSwitchedOff())
        return;
    if (image.width() != width() || image.height() != height())
        throw Exception(L"Could not dark subtract image because it's size is incorrect.");
    if (image.maxValue() != maxValue())
        throw Exception(L"Could not dark subtract image because it's bit depth is incorrect.");
    if (pixelCount() == 0)
        return;

    RawImageClaim target(image);
    RawImageConstClaim dark(*this);
    // Read once before the rows are shared out, so one offset applies to the whole image.
    const int32_t offset = darkOffset();
    const uint16_t m = maxValue();
    const int64_t w = width();
    uint16_t* const out = target.data();
    const uint16_t* const d = dark.data();
    // Each pixel on its own, rows shared among the analysis threads.
    parallelRows(height(), 64, [&](int32_t firstRow, int32_t endRow) {
        // endRow is exclusive. With a width of 1000, rows 64 to 128 start at pixel 64000 and cover
        // 64000 pixels; the 64-bit width keeps these products from overflowing.
        const int64_t first = firstRow * w, count = (endRow - firstRow) * w;
        if (scale < 0.0)
            subtractFoldedRow(out + first, d + first, count, offset, m);
        else
            subtractScaledRow(out + first, d + first, count, offset, m, scale);
    });
    image.setModified(true);
}

DarkCurrentReferenceImage::DarkCurrentReferenceImage(uint32_t exposureTimeMs, const ImageSize& size,
                                                     uint16_t maxValue, bool allocate)
    : DarkCurrentImage(size, maxValue, allocate), mExposureTime(exposureTimeMs)
{
}

DarkCurrentReferenceImage::~DarkCurrentReferenceImage() = default;

void DarkCurrentReferenceImage::subtract(RawImage& image, uint32_t exposureTimeMs) const
{
    // A zero reference time would make the division below meaningless. The switch is tested first
    // so that a disabled subtraction does not fail on such a reference.
    if (mExposureTime == 0) {
        if (darkSwitchedOff())
            return;
        throw Exception(L"Could not dark subtract image because the dark reference has no exposure time.");
    }
    // Both times are converted first because an integer division would turn 500 ms over 1000 ms
    // into 0 instead of 0.5. An image exposure of 0 gives scale 0, which removes no dark but still
    // adds the offset.
    subtractScaled(image, static_cast<double>(exposureTimeMs) / static_cast<double>(mExposureTime));
}

} // namespace OstrelNative
