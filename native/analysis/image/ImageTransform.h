// The display transform: 16-bit values to 8-bit display values through a table
// built from a low and a high cut (fractions of the maximum value), a gamma
// exponent, an invert flag and the image's zero-is-black convention. Display
// values are 0..254; 255 marks saturated values (from the data ceiling up)
// while highlighting is on. The table holds an entry for every 16-bit value,
// so a value above the maximum shows as the maximum does and a lookup never
// needs a bound test.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class RawImage;

struct ImageTransformParameters
{
    float lowFraction = 0.0f;
    float highFraction = 1.0f;
    double gamma = 1.0;
    bool invert = false;
    bool highlightSaturated = true;
};

class ImageTransform
{
public:
    static constexpr uint8_t kSaturated = 255;
    static constexpr uint8_t kWhite = 254;

    explicit ImageTransform(uint16_t maxValue);
    // The automatic range of the image, or of a region of it: 0.1 % of the
    // counted pixels lie below the low cut and 0.1 % above the high cut.
    explicit ImageTransform(const RawImage& image);
    ImageTransform(const RawImage& image, const PixelRect& region);
    ImageTransform(const ImageTransform& other);
    ImageTransform& operator=(const ImageTransform& other);
    virtual ~ImageTransform();

    // Every setter rebuilds the table before it returns.
    // Taken as given; the table build keeps the cuts inside 0..maximum.
    void setParameters(const ImageTransformParameters& parameters);
    void setLowFraction(float f);
    void setHighFraction(float f);
    void setLowValue(uint16_t v);
    void setHighValue(uint16_t v);
    void setGamma(double g);
    void setInvert(bool invert);
    void setHighlightSaturated(bool highlight);
    void updateTable();

    const ImageTransformParameters& parameters() const { return mParameters; }
    float lowFraction() const { return mParameters.lowFraction; }
    float highFraction() const { return mParameters.highFraction; }
    double gamma() const { return mParameters.gamma; }
    bool invert() const { return mParameters.invert; }
    bool highlightSaturated() const { return mParameters.highlightSaturated; }
    uint16_t dataCeiling() const { return mDataCeiling; }
    uint16_t maxValue() const { return mMaxValue; }
    bool zeroIsBlack() const { return mZeroIsBlack; }

    uint8_t displayValue(uint16_t v) const { return mTable ? mTable[v] : 0; }

    // Display values of a block of values into a block of bytes, over the
    // smaller of the two widths and heights; rows are the widths apart.
    void apply(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
               uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight) const;
    // Writes one colour byte (channel 0 red, 1 green, 2 blue) of a 32-bit
    // blue-green-red-alpha image: display values inside the rectangle, from a
    // source block of the rectangle's size, and 0 outside it. The part of the
    // rectangle outside the image is left out.
    void applyToChannel(const uint16_t* source, const PixelRect& rect, uint8_t* destination,
                        int32_t bytesPerLine, int32_t destinationHeight, int channel) const;
    // Zeroes one colour byte of every pixel.
    static void clearChannel(uint8_t* destination, int32_t bytesPerLine, int32_t height, int channel);

private:
    void initFromImage(const RawImage& image, const PixelRect& region);
    void checkTable() const;

    ImageTransformParameters mParameters;
    uint16_t mDataCeiling;
    uint16_t mMaxValue;
    bool mZeroIsBlack = true;
    std::unique_ptr<uint8_t[]> mTable;
};

} // namespace OstrelNative
