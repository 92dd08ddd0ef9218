/*
 * Maps between image pixels and view pixels, and draws the visible part of an image into a buffer.
 * The mapper places an image centre on a view centre at a zoom, so an image position i lands at
 * viewCenter + (i - center) * zoom, and it derives the visible image and view rectangles anew
 * after each change to these. The resampler applies the inverse mapping to each column and row of
 * the view rectangle, stores the source indices in two tables and copies single pixels without
 * interpolation.
 */
#include "image/ViewMapper.h"

#include "image/RawImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OstrelNative {

namespace {
// Zooms and sizes come from documents and the user; positions far outside any
// view are held at a bound the integer conversions can take.
constexpr double kPositionBound = 1.0e9;

double bounded(double x)
{
    if (!(x > -kPositionBound)) // NaN too
        return -kPositionBound;
    return x < kPositionBound ? x : kPositionBound;
}

int32_t roundBounded(double x)
{
    return roundToInt(bounded(x));
}

int32_t floorOnFloat(double x)
{
    // Narrowing to float first absorbs tiny rounding errors: 2.99999999 becomes 3.0 and stays 3,
    // where flooring the double would give 2. ceilOnFloat relies on the same effect.
    return static_cast<int32_t>(bounded(std::floor(static_cast<float>(x))));
}

int32_t ceilOnFloat(double x)
{
    return static_cast<int32_t>(bounded(std::ceil(static_cast<float>(x))));
}

// One axis of the mapping: the image's edges in view pixels (the far edge
// lies just past the image), and the image and view spans that are visible.
void mapAxis(double c, double vc, double z, int32_t imageSize, int32_t viewSize, int32_t& imageLo,
             int32_t& imageHi, int32_t& viewLo, int32_t& viewHi)
{
    // With c = 50, vc = 100, an image of 100 and a view of 200, zoom 1 gives lo = 50 and hi = 150,
    // so the whole image shows. Zoom 4 gives -100 and 300, so the view is filled and image pixels
    // 25 to 75 are visible.
    const int32_t lo = roundBounded(vc - c * z);
    const int32_t hi = roundBounded(vc + (imageSize - c) * z);
    if (lo >= 0) {
        imageLo = 0;
        viewLo = lo;
    } else {
        imageLo = std::max(0, floorOnFloat(c - vc / z));
        viewLo = 0;
    }
    if (hi <= viewSize - 1) {
        imageHi = imageSize - 1;
        viewHi = hi;
    } else {
        imageHi = std::min(imageSize - 1, ceilOnFloat(c + (viewSize - vc) / z));
        viewHi = viewSize - 1;
    }
}

PixelRect wholeRect(const ImageSize& size)
{
    return PixelRect{0, size.height - 1, size.width - 1, 0};
}

// Truncated toward zero, then held to 0..last.
int32_t limitedIndex(double x, int32_t last)
{
    // NaN fails this test and becomes 0. The upper limit is compared before the cast, because
    // converting a double too large for int32_t is undefined.
    if (!(x > 0.0))
        return 0;
    return x < static_cast<double>(last) ? static_cast<int32_t>(x) : last;
}
} // namespace

ViewMapper::ViewMapper(const ImageSize& imageSize, const ImageSize& viewSize)
    : mCenter(static_cast<float>(imageSize.width * 0.5), static_cast<float>(imageSize.height * 0.5)),
      mViewCenter(static_cast<float>(viewSize.width * 0.5), static_cast<float>(viewSize.height * 0.5)),
      mImageSize(imageSize), mViewSize(viewSize),
      mPanIncrement(static_cast<float>(imageSize.width * 0.1), static_cast<float>(imageSize.height * 0.1))
{
    recompute();
}

ViewMapper::ViewMapper(const ImageSize& imageSize, const ImageSize& viewSize, const PixelRect& visibleRect,
                       double zoom)
    : ViewMapper(imageSize, viewSize)
{
    // The delegated constructor has centred the whole image, so the rectangles must be computed
    // again after the centre and zoom change. A left edge of 20 and a width of 60 put the centre
    // at 50.
    mCenter = FloatPoint(static_cast<float>(visibleRect.left + visibleRect.width() * 0.5),
                         static_cast<float>(visibleRect.top + visibleRect.height() * 0.5));
    mZoom = zoom;
    recompute();
}

ViewMapper::ViewMapper(const ViewMapper& other) = default;
ViewMapper& ViewMapper::operator=(const ViewMapper& other) = default;
ViewMapper::~ViewMapper() = default;

void ViewMapper::setViewSize(const ImageSize& size)
{
    mViewSize = size;
    // Only the view centre moves, so the same image point stays in the middle at the same zoom.
    mViewCenter = FloatPoint(static_cast<float>(size.width * 0.5), static_cast<float>(size.height * 0.5));
    recompute();
}

void ViewMapper::setCenter(float x, float y)
{
    // Each axis is checked separately, and a coordinate outside the image, or NaN, keeps its old
    // value: setCenter(-1, 30) can change only y.
    if (x >= 0.0f && x <= static_cast<float>(mImageSize.width))
        mCenter.x = x;
    if (y >= 0.0f && y <= static_cast<float>(mImageSize.height))
        mCenter.y = y;
    recompute();
}

void ViewMapper::setZoom(double zoom)
{
    mZoom = zoom;
    recompute();
}

void ViewMapper::setPanIncrement(float x, float y)
{
    // The visible rectangles do not depend on the pan step, so nothing is recomputed.
    mPanIncrement = FloatPoint(x, y);
    mPanIncrementSet = true;
}

void ViewMapper::recompute()
{
    const double cx = mCenter.x, cy = mCenter.y;
    const double vx = mViewCenter.x, vy = mViewCenter.y;
    const double z = mZoom;
    const int32_t iw = mImageSize.width, ih = mImageSize.height;
    const int32_t vw = mViewSize.width, vh = mViewSize.height;

    mapAxis(cx, vx, z, iw, vw, mImageRect.left, mImageRect.right, mViewRect.left, mViewRect.right);
    mapAxis(cy, vy, z, ih, vh, mImageRect.top, mImageRect.bottom, mViewRect.top, mViewRect.bottom);
}

void ViewMapper::fullResolutionMapper(int32_t maxMagnification)
{
    // Saved first, because the members are overwritten step by step while the later steps still
    // need the old values.
    const PixelRect oldImage = mImageRect;
    const PixelRect oldView = mViewRect;
    const double oldZoom = mZoom;
    const FloatPoint oldCenter = mCenter;

    mZoom = 1.0;
    mViewSize = ImageSize{oldView.width(), oldView.height()};
    // The visible view part becomes the whole view, so its old left and top edges become the
    // origin.
    mViewCenter = FloatPoint(mViewCenter.x - static_cast<float>(oldView.left),
                             mViewCenter.y - static_cast<float>(oldView.top));
    mViewRect = wholeRect(mViewSize);

    const int32_t w = oldImage.width();
    const int32_t h = oldImage.height();
    const int32_t fullWidth = static_cast<int32_t>(bounded(w * oldZoom));
    mImageSize = ImageSize{fullWidth, static_cast<int32_t>(bounded(h * oldZoom))};
    // A visible part 50 wide at zoom 4 gives fullWidth = 200. With a limit of 2 the image is held
    // to 100 wide and mZoom becomes 200 / 100 = 2, leaving the rest of the magnification to the
    // zoom. The division is whole-numbered, so 250 / 100 counts as 2 and passes a limit of 2.
    if (maxMagnification > 0 && w > 0 && fullWidth / w > maxMagnification) {
        const double m = maxMagnification;
        mImageSize = ImageSize{static_cast<int32_t>(bounded(m * w)), static_cast<int32_t>(bounded(m * h))};
        mZoom = static_cast<double>(fullWidth) / (m * w);
    }
    mImageRect = wholeRect(mImageSize);

    // The old centre keeps its place in the magnified visible part.
    const float scaleX = w > 0 ? static_cast<float>(mImageSize.width) / static_cast<float>(w) : 0.0f;
    // With a scale of 4, an old centre at 50 and a visible part starting at 25, the new coordinate
    // is 4 * 25 = 100.
    const float scaleY = h > 0 ? static_cast<float>(mImageSize.height) / static_cast<float>(h) : 0.0f;
    mCenter = FloatPoint(scaleX * (oldCenter.x - static_cast<float>(oldImage.left)),
                         scaleY * (oldCenter.y - static_cast<float>(oldImage.top)));
    mPanIncrement = FloatPoint(static_cast<float>(mImageSize.width * 0.1), static_cast<float>(mImageSize.height * 0.1));
    mPanIncrementSet = false;
}

// ---------------------------------------------------------------- resampler

ViewResampler::ViewResampler(const RawImage& image) : mImage(&image) {}

ViewResampler::~ViewResampler() = default;

void ViewResampler::ensureTables(int32_t columns, int32_t rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    // Tables are reused while the size stays the same. Their contents are leftovers from the last
    // call, so resample refills them each time.
    if (columns != mColumnCount || !mColumns) {
        mColumns.reset(new int32_t[static_cast<std::size_t>(std::max(columns, 1))]);
        mColumnCount = columns;
    }
    if (rows != mRowCount || !mRows) {
        mRows.reset(new int32_t[static_cast<std::size_t>(std::max(rows, 1))]);
        mRowCount = rows;
    }
}

void ViewResampler::resample(uint16_t* destination, int64_t capacity, const ViewMapper& mapper)
{
    const PixelRect& view = mapper.viewRect();
    const int32_t n = view.width();
    const int32_t k = view.height();
    // capacity counts values, not bytes. Output rows are packed n apart, and on any early return
    // the destination is left untouched.
    if (n <= 0 || k <= 0 || !destination || capacity < static_cast<int64_t>(n) * k)
        return;

    const RawImageConstClaim claim(*mImage);
    // The mapper may describe a larger image than the one read here.
    const int32_t lastColumn = std::min(mapper.imageSize().width, claim.width()) - 1;
    const int32_t lastRow = std::min(mapper.imageSize().height, claim.height()) - 1;
    if (lastColumn < 0 || lastRow < 0 || !claim.data())
        return;
    ensureTables(n, k);

    const double cx = mapper.center().x, cy = mapper.center().y;
    const double vx = mapper.viewCenter().x, vy = mapper.viewCenter().y;
    const double z = mapper.zoom();
    int32_t* const columns = mColumns.get();
    int32_t* const rows = mRows.get();
    // With cx = 50, vx = 100, z = 4 and view.left = 0, columns 0 to 3 read source column 25 and
    // column 4 reads 26.
    for (int32_t i = 0; i < n; ++i)
        columns[i] = limitedIndex(cx + (view.left + i - vx) / z, lastColumn);
    for (int32_t j = 0; j < k; ++j)
        rows[j] = limitedIndex(cy + (view.top + j - vy) / z, lastRow);

    for (int32_t j = 0; j < k; ++j) {
        uint16_t* out = destination + static_cast<std::ptrdiff_t>(j) * n;
        // Magnification makes neighbouring output rows share a source row, so the finished row
        // above is copied instead of being looked up again.
        if (j > 0 && rows[j] == rows[j - 1]) {
            std::memcpy(out, out - n, sizeof(uint16_t) * static_cast<std::size_t>(n));
            continue;
        }
        const uint16_t* source = claim.row(rows[j]);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            out[i] = source[columns[i]];
            out[i + 1] = source[columns[i + 1]];
            out[i + 2] = source[columns[i + 2]];
            out[i + 3] = source[columns[i + 3]];
        }
        // Finishes what the groups of four leave over: for n = 10, columns 8 and 9.
        for (; i < n; ++i)
            out[i] = source[columns[i]];
    }
}

} // namespace OstrelNative
