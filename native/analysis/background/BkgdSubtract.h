// Background subtraction of a 16-bit image: a background image is estimated by
// one of seven methods and subtracted from the source, never going below 0.
// Pixels at or above the source's data ceiling become the new, lower ceiling
// of the result, so saturation stays recognisable. Methods 1, 2 and 4 filter a
// copy of the source into the background; methods 0, 3, 5 and 6 sample values
// on a grid of nodes and paint a surface through them.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class RawImage;
class ProgressIndicator;
class BoxBackgroundValues;
class DiskBackgroundPoints;
class FloatingBallBackground;
class FloatingSquareBackground;
class BackgroundInterpolator;

class BkgdSubtract
{
public:
    enum Method {
        FloatingBall = 0,
        QuickRollerBall = 1,
        SlowRollerBall = 2,
        BiDiskPoints = 3,
        RankLeveling = 4,
        FloatingSquare = 5,
        BoxValues = 6
    };

    // The image is borrowed and must outlive the object; it is changed only by
    // fillPits and subtractFromImage. The progress sink may be null. Throws
    // Exception for a null image or one without pixel storage.
    BkgdSubtract(RawImage* image, ProgressIndicator* progress);
    virtual ~BkgdSubtract();
    BkgdSubtract(const BkgdSubtract&) = delete;
    BkgdSubtract& operator=(const BkgdSubtract&) = delete;

    void clearBackgroundImage();
    void clearSubtractedImage();
    // Fills single-pixel pits much deeper than the image's typical pit. With
    // keepList their positions replace `pits`; otherwise `pits` is emptied.
    void fillPits(bool keepList);
    // Builds the sample grid of methods 0, 3, 5 and 6 (of every method with
    // all); nothing for the filter methods.
    void computeSamplePoints(bool all);
    // Throws Exception when a grid method has no sample grid yet, and the
    // filter's size text for an image under 10 x 10 with a filter method.
    void buildBackgroundImage();
    // Both need the background image (Exception otherwise).
    void buildSubtractedImage();
    void subtractFromImage();
    // Fills pits, estimates the background and subtracts it in place; the
    // background image is not kept.
    void run();

    RawImage* image;
    ProgressIndicator* progress;
    int32_t width;
    int32_t height;
    std::unique_ptr<RawImage> backgroundImage;
    std::unique_ptr<RawImage> subtractedImage;
    std::unique_ptr<BoxBackgroundValues> boxValues;
    std::unique_ptr<DiskBackgroundPoints> diskPoints;
    std::unique_ptr<FloatingBallBackground> floatingBall;
    std::unique_ptr<FloatingSquareBackground> floatingSquare;
    std::unique_ptr<BackgroundInterpolator> interpolator;
    std::vector<IntPoint> pits;
    uint16_t sourceCeiling = 0;
    uint16_t subtractedCeiling = 0;
    int32_t method = FloatingBall;
    int32_t radius = 33;
    bool medianFilterSamples = true;
    bool meanFilterSamples = false;
    int32_t diskRadius = 33;
    int32_t diskLineWidthCode = 2;
    int32_t boxColumns = 10;
    int32_t boxRows = 5;
    float boxPercentile = 0.02f;

private:
    void subtractInto(RawImage& destination);
};

} // namespace OstrelNative
