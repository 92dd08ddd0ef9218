/*
 * Reads one row or column of an image into a sample buffer, optionally averaged with the parallel
 * lines on either side. Each extraction sets the length to zero first and to its real value last,
 * so the mean covers the latest successful line or nothing. After clearing, the object has neither
 * image nor buffer, and further extractions fail.
 */
#include "image/ImageLineProfile.h"

#include <algorithm>

namespace OstrelNative {

// Keeps the image's address, so the image must outlive the extractions. The buffer is as long as
// the longer side and fits either direction.
ImageLineProfile::ImageLineProfile(const RawImage& image, int32_t widthCode, int32_t unused)
    : mImage(&image), mWidthCode(widthCode), mUnused(unused), mWidth(image.width()), mHeight(image.height()),
      mCapacity(std::max(image.width(), image.height()))
{
    mSamples.reset(new uint16_t[static_cast<std::size_t>(std::max(mCapacity, 1))]);
}

ImageLineProfile::~ImageLineProfile()
{
    clear();
}

// Codes 1, 2 and 3 average 3, 5 and 7 lines; other codes read a single line.
int32_t ImageLineProfile::halfWidth() const
{
    return mWidthCode >= 1 && mWidthCode <= 3 ? mWidthCode : 0;
}

void ImageLineProfile::clear()
{
    mSamples.reset();
    mImage = nullptr;
    mWidthCode = 0;
    mUnused = 0;
    mWidth = 0;
    mHeight = 0;
    mCapacity = 0;
    mLength = 0;
}

bool ImageLineProfile::extractRow(int32_t y)
{
    mLength = 0;
    const int32_t k = halfWidth();
    // The whole band must lie inside the image: with height 100 and k = 2, y may run from 2 to 97.
    if (!mImage || !mSamples || y < k || y > mHeight - 1 - k)
        return false;
    RawImageConstClaim claim(*mImage);
    if (!claim.data())
        return false;
    if (k == 0)
        copyRow(claim, y);
    else
        averageRows(claim, y, k);
    mLength = mWidth;
    return true;
}

bool ImageLineProfile::extractColumn(int32_t x)
{
    mLength = 0;
    const int32_t k = halfWidth();
    if (!mImage || !mSamples || x < k || x > mWidth - 1 - k)
        return false;
    RawImageConstClaim claim(*mImage);
    if (!claim.data())
        return false;
    if (k == 0)
        copyColumn(claim, x);
    else
        averageColumns(claim, x, k);
    mLength = mHeight;
    return true;
}

// Gives 0 when no line is held. The 64-bit sum leaves room for long lines.
double ImageLineProfile::mean() const
{
    if (!mSamples || mLength <= 0)
        return 0.0;
    uint64_t sum = 0;
    for (int32_t i = 0; i < mLength; ++i)
        sum += mSamples[static_cast<std::size_t>(i)];
    return static_cast<double>(sum) / mLength;
}

void ImageLineProfile::copyRow(const RawImageConstClaim& claim, int32_t y)
{
    std::copy(claim.row(y), claim.row(y) + mWidth, mSamples.get());
}

void ImageLineProfile::averageRows(const RawImageConstClaim& claim, int32_t y, int32_t k)
{
    const uint32_t n = static_cast<uint32_t>(2 * k + 1);
    uint16_t* out = mSamples.get();
    for (int32_t i = 0; i < mWidth; ++i) {
        uint32_t sum = 0;
        for (int32_t r = y - k; r <= y + k; ++r)
            sum += claim.row(r)[i];
        // The sum is at most 7 x 65535 and fits easily; the division truncates, so 10, 11, 11
        // gives 10.
        out[i] = static_cast<uint16_t>(sum / n);
    }
}

void ImageLineProfile::copyColumn(const RawImageConstClaim& claim, int32_t x)
{
    uint16_t* out = mSamples.get();
    for (int32_t i = 0; i < mHeight; ++i)
        out[i] = claim.row(i)[x];
}

void ImageLineProfile::averageColumns(const RawImageConstClaim& claim, int32_t x, int32_t k)
{
    const uint32_t n = static_cast<uint32_t>(2 * k + 1);
    uint16_t* out = mSamples.get();
    for (int32_t i = 0; i < mHeight; ++i) {
        const uint16_t* line = claim.row(i);
        uint32_t sum = 0;
        for (int32_t c = x - k; c <= x + k; ++c)
            sum += line[c];
        out[i] = static_cast<uint16_t>(sum / n);
    }
}

} // namespace OstrelNative
