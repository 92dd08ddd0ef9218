// The 16-bit grey image, its pixel storages and the scoped claims through which
// every pixel loop reads or writes. Values are unsigned 16-bit, row-major.
// A claim counts but never locks; a write claim may swap a read-only storage
// for a writable copy, so loops take their write claim before any pointer.
#pragma once

#include "model/Geometry.h"
#include "system/PixelMemory.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

// Pixel storage. Size is fixed for the storage's life.
class RawImageAccessor
{
public:
    RawImageAccessor(int32_t width, int32_t height);
    virtual ~RawImageAccessor();
    RawImageAccessor(const RawImageAccessor&) = delete;
    RawImageAccessor& operator=(const RawImageAccessor&) = delete;

    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    int64_t pixelCount() const { return static_cast<int64_t>(mWidth) * mHeight; }

    // Copies min(count, width) values of row y; nothing when y is outside.
    virtual void copyRow(uint16_t* destination, int32_t count, int32_t y) const;
    // First of width x height contiguous values; null for an empty storage.
    virtual uint16_t* data() const = 0;
    // Row y, or row 0 when y is outside.
    virtual uint16_t* row(int32_t y) const;
    // Value at (x, y); the first pixel's value when outside (0 for an empty storage).
    virtual uint16_t pixel(const IntPoint& p) const;
    virtual bool isWritable() const = 0;
    // This storage when writable, else a new writable storage with the same
    // values, owned by the caller.
    virtual RawImageAccessor* writableCopy() = 0;

protected:
    int32_t mWidth;
    int32_t mHeight;
};

// Plain memory; the values are not cleared when allocated. Large images get
// huge-page memory (see PixelMemory.h).
class RawImageMemoryAccessor : public RawImageAccessor
{
public:
    RawImageMemoryAccessor(int32_t width, int32_t height);
    ~RawImageMemoryAccessor() override;

    uint16_t* data() const override { return mValues.get(); }
    bool isWritable() const override { return true; }
    RawImageAccessor* writableCopy() override { return this; }
    int64_t valueCount() const { return mCount; }

private:
    std::unique_ptr<uint16_t, PixelMemoryDeleter> mValues;
    int64_t mCount;
};

class RawImage
{
public:
    // A new image; with allocate, it gets uncleared memory storage.
    RawImage(const ImageSize& size, uint16_t maxValue, bool allocate = true);
    // An image described like source, of the source's size or of width x height
    // when both are non-zero, always with new memory storage; the values are
    // copied only when asked and the sizes are equal.
    RawImage(const RawImage& source, bool copyPixels, int32_t width = 0, int32_t height = 0);
    virtual ~RawImage();
    RawImage(const RawImage&) = delete;
    RawImage& operator=(const RawImage&) = delete;

    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    ImageSize size() const { return ImageSize{mWidth, mHeight}; }
    int64_t pixelCount() const { return static_cast<int64_t>(mWidth) * mHeight; }
    uint16_t maxValue() const { return mMaxValue; }
    uint16_t dataCeiling() const { return mDataCeiling; }
    bool isLittleEndian() const { return mLittleEndian; }
    bool zeroIsBlack() const { return mZeroIsBlack; }
    bool isModified() const { return mModified; }
    bool isSwapped() const { return mSwapped; }
    int32_t claimCount() const { return mClaimCount; }

    void setMaxValue(uint16_t value);
    void setDataCeiling(uint16_t value);
    void setZeroIsBlack(bool zeroIsBlack);
    // Operations that fill every pixel of a new image mark it modified.
    void setModified(bool modified) { mModified = modified; }
    // Byte order of stored data, as a file reader found it.
    void setLittleEndian(bool littleEndian) { mLittleEndian = littleEndian; }
    void resetFlags();
    bool isNativeByteOrder() const;
    void swapBytes();

    RawImageAccessor* accessor() const { return mAccessor.get(); }
    // Takes ownership; the previous storage is deleted. Its size must match.
    void setAccessor(RawImageAccessor* accessor);
    void makeWritable();

    void claim(bool write);
    void claim() const { ++mClaimCount; }
    void releaseClaim() const { --mClaimCount; }

    uint16_t* accessorData() const;
    uint16_t* accessorRow(int32_t y) const;
    uint16_t accessorPixel(const IntPoint& p) const;

    // Smallest and largest value; an image without pixels reports its maximum
    // value and 65535.
    void minMax(uint16_t& minimum, uint16_t& maximum) const;
    double mean() const;
    // Copies every value of an image of the same size.
    void copyPixels(const RawImage& source);

private:
    int32_t mWidth;
    int32_t mHeight;
    uint16_t mMaxValue;
    uint16_t mDataCeiling;
    bool mLittleEndian;
    bool mZeroIsBlack = true;
    bool mModified = false;
    bool mSwapped = false;
    std::unique_ptr<RawImageAccessor> mAccessor;
    mutable int32_t mClaimCount = 0;
};

// A new image with its own uncleared memory.
std::unique_ptr<RawImage> createRawImage(const ImageSize& size, uint16_t maxValue);

bool hostIsLittleEndian();

class RawImageConstClaim
{
public:
    explicit RawImageConstClaim(const RawImage& image);
    explicit RawImageConstClaim(const RawImage* image) : RawImageConstClaim(*image) {}
    ~RawImageConstClaim();
    RawImageConstClaim(const RawImageConstClaim&) = delete;
    RawImageConstClaim& operator=(const RawImageConstClaim&) = delete;

    const RawImage& image() const { return *mImage; }
    int32_t width() const { return mImage->width(); }
    int32_t height() const { return mImage->height(); }
    const uint16_t* data() const { return mImage->accessorData(); }
    const uint16_t* row(int32_t y) const { return mImage->accessorRow(y); }
    uint16_t pixel(int32_t x, int32_t y) const { return mImage->accessorPixel(IntPoint{x, y}); }
    int64_t pixelCount() const { return mImage->pixelCount(); }
    int64_t byteCount() const { return mImage->pixelCount() * 2; }

    // Bilinear sample; the last column and row are used twice at the far edges.
    float interpolatedPixel(float x, float y) const;
    // Median of a 3 x 3 (code 1) or 5 x 5 (code 2) window moved inside the
    // image; any other code gives the pixel itself; 0 outside the image.
    uint16_t medianPixel(int32_t x, int32_t y, int windowCode) const;
    // Smallest value of the square window of the radius, clipped to the image.
    uint16_t minimumPixel(int32_t x, int32_t y, uint16_t radius) const;

private:
    const RawImage* mImage;
};

class RawImageClaim
{
public:
    explicit RawImageClaim(RawImage& image);
    explicit RawImageClaim(RawImage* image) : RawImageClaim(*image) {}
    ~RawImageClaim();
    RawImageClaim(const RawImageClaim&) = delete;
    RawImageClaim& operator=(const RawImageClaim&) = delete;

    RawImage& image() const { return *mImage; }
    int32_t width() const { return mImage->width(); }
    int32_t height() const { return mImage->height(); }
    uint16_t* data() const { return mImage->accessorData(); }
    uint16_t* row(int32_t y) const { return mImage->accessorRow(y); }
    uint16_t pixel(int32_t x, int32_t y) const { return mImage->accessorPixel(IntPoint{x, y}); }
    int64_t pixelCount() const { return mImage->pixelCount(); }
    int64_t byteCount() const { return mImage->pixelCount() * 2; }
    // Stores the value when (x, y) is inside; otherwise nothing.
    void setPixel(int32_t x, int32_t y, uint16_t value);

private:
    RawImage* mImage;
};

} // namespace OstrelNative
