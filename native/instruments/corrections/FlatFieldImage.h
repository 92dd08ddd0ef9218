// Flat-field images: how bright a uniform sample shows at each pixel of an
// imager. Dividing an acquired image by the flat, scaled to the flat's mean,
// evens out uneven light and lens fall-off. A flat is built from a stored
// image, from the coarse grid the compact controllers keep in their memory
// (subsampled flat), or from a base flat and a radial fall-off curve (splined
// flat). The subsampled data are: maximum (u16 LE), minimum (u16 LE), then
// (H/d + 1) x (W/d + 1) bytes, grid row k / column j standing for pixel
// (d*k, d*j), the last grid column for column W - 1 and the last grid row for
// row H - 1; a byte is (pixel - minimum) * 255 / (maximum - minimum).
#pragma once

#include "image/RawImage.h"
#include "model/Geometry.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {

class FlatFieldImage : public RawImage
{
public:
    FlatFieldImage(const ImageSize& size, uint16_t maxValue, bool allocate = true);
    ~FlatFieldImage() override;

    // Corrects the image in place: every pixel v with threshold < v < ceiling
    // (the cap, or the maximum value when the cap is 0) over a flat pixel f > 0
    // becomes v * mean / f, capped at the ceiling. The mean leaves out the
    // margin rows at the top and the bottom. Throws, leaving the image as it
    // was, when its size or maximum value differs from the flat's.
    virtual void apply(RawImage& image, uint16_t lowThreshold, uint16_t cap) const;

    // Smooths this flat in place (closing by a disk of radius 1, then the mean
    // over a disk of radius 5) and writes its subsampled data. The output size
    // must be exactly (H/d + 1) x (W/d + 1) + 4 bytes.
    void toSubsampledData(int cellSize, uint8_t* output, int64_t outputSize);
    // Opening by a disk of radius 3 (removes small bright defects), then the
    // mean over a disk of radius 7; the flat keeps its size.
    void smoothWithOpening();
    // The mean over a disk of radius 3.
    void smooth();

    uint16_t marginRows() const { return mMarginRows; }
    void setMarginRows(uint16_t rows) { mMarginRows = rows; }

    // The mean the correction divides by: rows marginRows .. height -
    // marginRows - 1, all columns. When the margins leave no row the whole
    // flat counts, so a small flat never divides by an empty mean.
    double correctionMean() const;

    // Bytes of subsampled data for an image of this size and cell size; 0 when
    // the cell size does not fit the image.
    static int64_t subsampledDataSize(const ImageSize& size, int cellSize);

private:
    uint16_t mMarginRows = 0;
};

class SubsampledFlatFieldImage : public FlatFieldImage
{
public:
    // An empty subsampled flat.
    SubsampledFlatFieldImage(const ImageSize& size, uint16_t maxValue, bool allocate = true);
    // Decodes subsampled data: each cell is filled bilinearly from its four
    // grid levels, then the whole flat is smoothed with the 9 x 9 weighted
    // mean. Pixels past the last whole cell (sizes that are not a multiple of
    // the cell size) repeat the nearest decoded pixel. Data shorter than the
    // grid, or a cell size that does not fit the image, are refused with
    // "Error in subsampled data size."
    SubsampledFlatFieldImage(const ImageSize& size, uint16_t maxValue, const uint8_t* data, int64_t dataLength,
                             int cellSize, bool allocate = true);
    ~SubsampledFlatFieldImage() override;
};

class SplinedFlatFieldImage : public FlatFieldImage
{
public:
    // A radial flat: each pixel is the source pixel times (1 - f / 100), f the
    // natural cubic spline through the control points (radius in pixels,
    // fall-off in percent) at the pixel's distance from the image centre,
    // limited to the last control point's radius. The source must have the
    // flat's size.
    SplinedFlatFieldImage(const ImageSize& size, uint16_t maxValue, const RawImage& source,
                          const std::vector<FloatPoint>& controlPoints, bool allocate = true);
    ~SplinedFlatFieldImage() override;
};

} // namespace OstrelNative
