/*
 * Stores 16-bit image values and gives loops counted access to them. An image owns at most one
 * storage object and keeps its size, value limits and byte-order flags beside it. A claim raises
 * the image's counter for its own lifetime and forwards each pointer request through the image to
 * the current storage. A write claim first has read-only storage replaced, so pointers fetched
 * before it may be stale. The statistics, filters and copies below run under such claims.
 */
#include "image/RawImage.h"

#include "system/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace OstrelNative {

// The probe holds 1, so its lowest-addressed byte is 1 on a little-endian host and 0 on a
// big-endian one.
bool hostIsLittleEndian()
{
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

namespace {
int64_t checkedPixelCount(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        throw Exception(L"Invalid image size");
    // Widened before the multiplication: 65536 x 65536 gives 4294967296, which does not fit 32
    // bits.
    const int64_t count = static_cast<int64_t>(width) * height;
    if (count > std::numeric_limits<int64_t>::max() / 2)
        throw Exception(L"Invalid image size");
    return count;
}
} // namespace

// ---------------------------------------------------------------- accessors

RawImageAccessor::RawImageAccessor(int32_t width, int32_t height) : mWidth(width), mHeight(height)
{
    checkedPixelCount(width, height);
}

RawImageAccessor::~RawImageAccessor() = default;

void RawImageAccessor::copyRow(uint16_t* destination, int32_t count, int32_t y) const
{
    // As unsigned, y = -1 becomes 4294967295, so one comparison rejects rows on both sides of the
    // image.
    if (static_cast<uint32_t>(y) >= static_cast<uint32_t>(mHeight) || count <= 0)
        return;
    const uint16_t* src = row(y);
    std::memcpy(destination, src, sizeof(uint16_t) * static_cast<std::size_t>(std::min(count, mWidth)));
}

uint16_t* RawImageAccessor::row(int32_t y) const
{
    uint16_t* base = data();
    if (static_cast<uint32_t>(y) >= static_cast<uint32_t>(mHeight))
        return base;
    return base + static_cast<int64_t>(y) * mWidth;
}

uint16_t RawImageAccessor::pixel(const IntPoint& p) const
{
    const uint16_t* base = data();
    // Both tests are needed: memory storage of an empty image still asks for one element, so a
    // non-null pointer does not prove that a pixel exists.
    if (!base || pixelCount() == 0)
        return 0;
    if (static_cast<uint32_t>(p.x) >= static_cast<uint32_t>(mWidth)
        || static_cast<uint32_t>(p.y) >= static_cast<uint32_t>(mHeight))
        return base[0];
    return base[static_cast<int64_t>(p.y) * mWidth + p.x];
}

RawImageMemoryAccessor::RawImageMemoryAccessor(int32_t width, int32_t height)
    : RawImageAccessor(width, height), mCount(checkedPixelCount(width, height))
{
    // Every caller writes all pixels before reading them, so no clearing.
    mValues.reset(allocatePixels<uint16_t>(static_cast<std::size_t>(std::max<int64_t>(mCount, 1))));
}

RawImageMemoryAccessor::~RawImageMemoryAccessor() = default;

// ---------------------------------------------------------------- image

RawImage::RawImage(const ImageSize& size, uint16_t maxValue, bool allocate)
    : mWidth(size.width), mHeight(size.height), mMaxValue(maxValue), mDataCeiling(maxValue),
      mLittleEndian(hostIsLittleEndian())
{
    checkedPixelCount(mWidth, mHeight);
    if (allocate)
        mAccessor.reset(new RawImageMemoryAccessor(mWidth, mHeight));
}

RawImage::RawImage(const RawImage& source, bool copyPixels, int32_t width, int32_t height)
    : mWidth(source.mWidth), mHeight(source.mHeight), mMaxValue(source.mMaxValue),
      mDataCeiling(source.mDataCeiling), mLittleEndian(hostIsLittleEndian()),
      mZeroIsBlack(source.mZeroIsBlack)
{
    if (width != 0 && height != 0) {
        mWidth = width;
        mHeight = height;
    }
    mAccessor.reset(new RawImageMemoryAccessor(mWidth, mHeight));
    // A size mismatch is no error here: the new values then stay uninitialised and must be written
    // before they are read.
    if (copyPixels && source.mAccessor && source.size() == size() && pixelCount() > 0) {
        RawImageConstClaim from(source);
        std::memcpy(mAccessor->data(), from.data(), static_cast<std::size_t>(pixelCount()) * 2);
    }
}

RawImage::~RawImage() = default;

std::unique_ptr<RawImage> createRawImage(const ImageSize& size, uint16_t maxValue)
{
    return std::unique_ptr<RawImage>(new RawImage(size, maxValue, true));
}

void RawImage::setMaxValue(uint16_t value)
{
    // Only a real change marks the image modified, and setting the old value back later does not
    // clear the mark.
    if (value != mMaxValue)
        mModified = true;
    mMaxValue = value;
}

void RawImage::setDataCeiling(uint16_t value)
{
    if (value != mDataCeiling)
        mModified = true;
    mDataCeiling = value;
}

void RawImage::setZeroIsBlack(bool zeroIsBlack)
{
    if (zeroIsBlack != mZeroIsBlack)
        mModified = true;
    mZeroIsBlack = zeroIsBlack;
}

void RawImage::resetFlags()
{
    mModified = false;
    mSwapped = false;
    mLittleEndian = hostIsLittleEndian();
}

// swapBytes leaves mLittleEndian as it was, so mSwapped alone must be enough to report host order.
bool RawImage::isNativeByteOrder() const
{
    return mSwapped || mLittleEndian == hostIsLittleEndian();
}

// Swaps whatever mLittleEndian says, but at most once until resetFlags, since a second pass would
// undo the first.
void RawImage::swapBytes()
{
    if (mSwapped)
        return;
    {
        RawImageClaim claim(*this);
        uint16_t* p = claim.data();
        const int64_t n = p ? pixelCount() : 0;
        // The shift works on an int and the cast drops the excess: 0x1234 becomes 0x123412, cut to
        // 0x3412.
        for (int64_t i = 0; i < n; ++i)
            p[i] = static_cast<uint16_t>((p[i] << 8) | (p[i] >> 8));
    }
    mSwapped = true;
}

void RawImage::setAccessor(RawImageAccessor* accessor)
{
    // Resetting the unique_ptr to the pointer it already owns would delete the storage still in
    // use.
    if (accessor == mAccessor.get())
        return;
    if (accessor && (accessor->width() != mWidth || accessor->height() != mHeight)) {
        // Ownership passes even on failure, so the caller must not delete a rejected accessor.
        delete accessor;
        throw Exception(L"RawImage::setAccessor: storage size differs from the image size");
    }
    mAccessor.reset(accessor);
}

void RawImage::makeWritable()
{
    if (!mAccessor || mAccessor->isWritable())
        return;
    RawImageAccessor* copy = mAccessor->writableCopy();
    // writableCopy may return the same object, which must not be reset onto itself. Otherwise the
    // reset deletes the old storage.
    if (copy != mAccessor.get())
        mAccessor.reset(copy);
}

void RawImage::claim(bool write)
{
    // Done before counting: if the copy throws, the count stays balanced, because the claim's
    // destructor will not run.
    if (write)
        makeWritable();
    ++mClaimCount;
}

uint16_t* RawImage::accessorData() const
{
    return mAccessor ? mAccessor->data() : nullptr;
}

uint16_t* RawImage::accessorRow(int32_t y) const
{
    return mAccessor ? mAccessor->row(y) : nullptr;
}

uint16_t RawImage::accessorPixel(const IntPoint& p) const
{
    return mAccessor ? mAccessor->pixel(p) : 0;
}

void RawImage::minMax(uint16_t& minimum, uint16_t& maximum) const
{
    int32_t lo = mMaxValue;
    // -1 lies below every pixel value, so an all-zero image still gets a maximum of 0. Without
    // pixels the final cast turns it into 65535.
    int32_t hi = -1;
    RawImageConstClaim claim(*this);
    const uint16_t* p = claim.data();
    const int64_t n = p ? pixelCount() : 0;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t v = p[i];
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    minimum = static_cast<uint16_t>(lo);
    maximum = static_cast<uint16_t>(hi);
}

double RawImage::mean() const
{
    RawImageConstClaim claim(*this);
    const uint16_t* p = claim.data();
    const int64_t n = p ? pixelCount() : 0;
    if (n == 0)
        return 0.0;
    // A 32-bit sum could be full after 65537 pixels of value 65535.
    uint64_t sum = 0;
    for (int64_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<double>(sum) / static_cast<double>(n);
}

void RawImage::copyPixels(const RawImage& source)
{
    if (source.size() != size())
        throw Exception(L"RawImage::copyPixels: image sizes differ");
    // Both claims come before any data() call, because the write claim can replace the storage.
    // memmove allows source to be this same image.
    RawImageConstClaim from(source);
    RawImageClaim to(*this);
    if (from.data() && to.data() && pixelCount() > 0)
        std::memmove(to.data(), from.data(), static_cast<std::size_t>(pixelCount()) * 2);
}

// ---------------------------------------------------------------- claims

RawImageConstClaim::RawImageConstClaim(const RawImage& image) : mImage(&image)
{
    mImage->claim();
}

RawImageConstClaim::~RawImageConstClaim()
{
    mImage->releaseClaim();
}

float RawImageConstClaim::interpolatedPixel(float x, float y) const
{
    const int32_t w = width(), h = height();
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    const float a = x - static_cast<float>(x0);
    const float b = y - static_cast<float>(y0);
    const int32_t x1 = x0 + 1 < w ? x0 + 1 : x0;
    const int32_t y1 = y0 + 1 < h ? y0 + 1 : y0;
    const float p00 = pixel(x0, y0), p10 = pixel(x1, y0), p01 = pixel(x0, y1), p11 = pixel(x1, y1);
    // The weights add up to 1. For x = 2.25 and y = 3.5 they are 0.375, 0.125, 0.375 and 0.125, in
    // the order of the terms.
    return (1 - a) * (1 - b) * p00 + a * (1 - b) * p10 + (1 - a) * b * p01 + a * b * p11;
}

uint16_t RawImageConstClaim::medianPixel(int32_t x, int32_t y, int windowCode) const
{
    const int32_t w = width(), h = height();
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(w) || static_cast<uint32_t>(y) >= static_cast<uint32_t>(h))
        return 0;
    const int32_t r = windowCode == 1 ? 1 : windowCode == 2 ? 2 : 0;
    if (r == 0)
        return pixel(x, y);
    // Move the window inside the image; an image narrower than the window keeps
    // the part that exists.
    const int32_t x0 = std::max(0, std::min(x - r, w - (2 * r + 1)));
    // With h = 10, y = 9 and r = 2, y0 is min(7, 5) = 5 and y1 is 9, so the window keeps five
    // rows.
    const int32_t y0 = std::max(0, std::min(y - r, h - (2 * r + 1)));
    const int32_t x1 = std::min(x0 + 2 * r, w - 1);
    const int32_t y1 = std::min(y0 + 2 * r, h - 1);
    uint16_t window[25];
    int n = 0;
    for (int32_t yy = y0; yy <= y1; ++yy) {
        const uint16_t* line = row(yy);
        for (int32_t xx = x0; xx <= x1; ++xx)
            window[n++] = line[xx];
    }
    std::sort(window, window + n);
    // A full window gives the exact middle, index 4 of 9 or 12 of 25. An even count, such as 6
    // values in an image 2 wide, gives the upper of the two middle ones.
    return window[n / 2];
}

uint16_t RawImageConstClaim::minimumPixel(int32_t x, int32_t y, uint16_t radius) const
{
    const int32_t w = width(), h = height();
    // Unlike the median window, this one is cut at the edges, not moved: x = 0 with radius 2
    // covers columns 0 to 2. A window wholly outside leaves 65535.
    const int32_t x0 = std::max(0, x - radius), x1 = std::min(x + radius, w - 1);
    const int32_t y0 = std::max(0, y - radius), y1 = std::min(y + radius, h - 1);
    uint16_t result = 65535;
    for (int32_t yy = y0; yy <= y1; ++yy) {
        const uint16_t* line = row(yy);
        for (int32_t xx = x0; xx <= x1; ++xx)
            result = std::min(result, line[xx]);
    }
    return result;
}

RawImageClaim::RawImageClaim(RawImage& image) : mImage(&image)
{
    mImage->claim(true);
}

RawImageClaim::~RawImageClaim()
{
    mImage->releaseClaim();
}

void RawImageClaim::setPixel(int32_t x, int32_t y, uint16_t value)
{
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width())
        || static_cast<uint32_t>(y) >= static_cast<uint32_t>(height()))
        return;
    uint16_t* p = data();
    if (p)
        p[static_cast<int64_t>(y) * width() + x] = value;
}

} // namespace OstrelNative
