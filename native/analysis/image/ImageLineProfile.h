// Intensity profile of one image row or column, optionally averaged over
// 3, 5 or 7 neighbouring lines. Samples are truncated integer averages.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class ImageLineProfile
{
public:
    // widthCode 0 reads one line, 1 three, 2 five, 3 seven. The third argument is
    // kept for callers that pass it and is not used.
    ImageLineProfile(const RawImage& image, int32_t widthCode, int32_t unused = 0);
    ~ImageLineProfile();
    ImageLineProfile(const ImageLineProfile&) = delete;
    ImageLineProfile& operator=(const ImageLineProfile&) = delete;

    int32_t halfWidth() const;
    // False, with length 0, when the averaging window leaves the image.
    bool extractRow(int32_t y);
    bool extractColumn(int32_t x);
    double mean() const;
    void clear();

    const uint16_t* samples() const { return mSamples.get(); }
    int32_t length() const { return mLength; }
    int32_t capacity() const { return mCapacity; }
    uint16_t operator[](int32_t i) const { return mSamples[static_cast<std::size_t>(i)]; }

private:
    void copyRow(const RawImageConstClaim& claim, int32_t y);
    void averageRows(const RawImageConstClaim& claim, int32_t y, int32_t k);
    void copyColumn(const RawImageConstClaim& claim, int32_t x);
    void averageColumns(const RawImageConstClaim& claim, int32_t x, int32_t k);

    const RawImage* mImage;
    int32_t mWidthCode;
    int32_t mUnused;
    int32_t mWidth;
    int32_t mHeight;
    std::unique_ptr<uint16_t[]> mSamples;
    int32_t mCapacity;
    int32_t mLength = 0;
};

} // namespace OstrelNative
