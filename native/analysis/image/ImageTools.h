// Geometric and point operations on one image: flips, the half turn and
// inversion in place; quarter turns, crops and rotation by any angle into a
// new image described like the source. x is the column (0 = left), y the row
// (0 = top).
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class ProgressIndicator;

class ImageTools
{
public:
    explicit ImageTools(RawImage* image);
    virtual ~ImageTools();

    // In place; always true.
    bool flipVertical();
    bool flipHorizontal();
    bool rotate180();
    // Every pixel v becomes (max value - v) modulo 65536.
    bool invert();

    // Turned 90 degrees counter-clockwise (the source's top edge becomes the
    // left edge), marked modified; null when the first tenth of the rows took
    // longer than two minutes.
    std::unique_ptr<RawImage> rotateLeft();
    // Turned 90 degrees clockwise; as rotateLeft otherwise.
    std::unique_ptr<RawImage> rotateRight();

    // Columns left..right of rows top..bottom, clipped to the image (an edge
    // one past the image is common); null when nothing of the rectangle lies
    // inside or its corners are out of order.
    std::unique_ptr<RawImage> crop(int32_t left, int32_t bottom, int32_t right, int32_t top);

    // Turned by angle radians, counter-clockwise on the screen for a positive
    // angle, with bilinear sampling that fades to 0 over one pixel past the
    // edges. width and height are the source's size in physical units; the
    // output's size in those units is written to outputSize[0] and [1]. The
    // output grows to hold all four corners. Null for a source without pixels
    // or without a positive physical size.
    std::unique_ptr<RawImage> rotate(double angle, float width, float height, float* outputSize,
                                     ProgressIndicator* progress = nullptr);

private:
    std::unique_ptr<RawImage> quarterTurn(bool left);

    RawImage* mImage;
};

} // namespace OstrelNative
