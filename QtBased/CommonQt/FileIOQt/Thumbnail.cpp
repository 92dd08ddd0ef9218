/*
 * Draws a document's image as a small indexed picture. render() picks the image, display
 * transform, colormap and scale, and renderImage() does the drawing. There the raw 16-bit pixels
 * are resampled into a buffer first, and the transform then turns each buffered row into colour
 * indices. Unusable input ends in a null QImage, so callers test for that.
 */
#include "Thumbnail.h"

#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"
#include "views/ImageHiResViewRescaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

using OstrelNative::ImageColormap;
using OstrelNative::ImageSize;
using OstrelNative::ImageTransform;
using OstrelNative::ImageTransformParameters;
using OstrelNative::RawImage;

namespace {

// When this holds, render() leaves the ImageTransform as its constructor made it from the raw
// image and does not call setParameters().
bool isNeutral(const ImageTransformParameters& p)
{
    return p.lowFraction == 0.0f && p.highFraction == 0.0f && p.gamma == 1.0 && !p.invert && p.highlightSaturated;
}

} // namespace

Thumbnail::~Thumbnail() = default;

QImage Thumbnail::render(const ScanDataItem* document, int width, int height) const
{
    if (!document || document->channelCount() != 1)
        return QImage();
    const ScanChannelData* channel = document->channelData(0);
    const ScanImage* image = channel ? channel->image : nullptr;
    if (!image || !image->rawImage() || image->width() <= 0 || image->height() <= 0)
        return QImage();
    const RawImage& raw = *image->rawImage();
    ImageTransform transform(raw);
    if (!isNeutral(channel->transform))
        transform.setParameters(channel->transform);
    const ImageColormap colormap = OstrelNative::makeStandardColormapByName(channel->colormapName.toStdString());
    // The smaller ratio wins, so both sides fit. A 1000 x 500 image in a 250 x 250 box has ratios
    // 0.25 and 0.5; 0.25 gives 250 x 125. A zero or negative box side gives a scale that
    // renderImage() rejects.
    const float scale = std::min(static_cast<float>(width) / static_cast<float>(raw.width()),
                                 static_cast<float>(height) / static_cast<float>(raw.height()));
    return renderImage(raw, colormap, transform, scale);
}

QImage Thumbnail::renderImage(const RawImage& image, const ImageColormap& colormap, const ImageTransform& transform,
                              float scale) const
{
    const double w = std::floor(double(image.width()) * scale), h = std::floor(double(image.height()) * scale);
    // A picture is for the screen: far beyond any screen size means a bad scale.
    if (!(w >= 1.0 && h >= 1.0 && w <= 32768.0 && h <= 32768.0))
        return QImage();
    const ImageSize pictureSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};

    OstrelNative::ViewMapper mapper(image.size(), pictureSize);
    mapper.setCenter(image.width() * 0.5f, image.height() * 0.5f);
    mapper.setZoom(scale);

    QImage picture(pictureSize.width, pictureSize.height, QImage::Format_Indexed8);
    // Pixels that the view rectangle does not cover keep index 0.
    picture.fill(0);
    QVector<QRgb> colours(colormap.size());
    for (int i = 0; i < colormap.size(); ++i)
        colours[i] = qRgb(colormap.red(i), colormap.green(i), colormap.blue(i));
    picture.setColorTable(colours);

    const OstrelNative::PixelRect view = mapper.viewRect().clippedTo(pictureSize);
    if (view.isEmpty())
        return picture;
    const int32_t columns = mapper.viewRect().width(), rows = mapper.viewRect().height();
    // Sized for the unclipped view rectangle, because the resampler fills all of it; clipping
    // happens when the rows are copied out.
    std::vector<uint16_t> buffer(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    // Enlarged, the rescaler interpolates the raw values as the zoom view does.
    const ImageHiResViewRescaler rescaler(image, mapper);
    const RawImage& source = rescaler.active ? *rescaler.rescaledImage : image;
    const OstrelNative::ViewMapper& sourceMapper = rescaler.active ? *rescaler.rescaledMapper : mapper;
    OstrelNative::ViewResampler(source).resample(buffer.data(), static_cast<int64_t>(buffer.size()), sourceMapper);
    const OstrelNative::PixelRect& full = mapper.viewRect();
    for (int32_t y = view.top; y <= view.bottom; ++y) {
        // Buffer rows follow the unclipped rectangle. If that starts at column -2 and the clipped
        // one at 0, the first two samples of each row are skipped.
        const uint16_t* source = buffer.data() + static_cast<std::size_t>(y - full.top) * columns + (view.left - full.left);
        // One row at a time, since QImage pads its scan lines and the picture is not one unbroken
        // block.
        transform.apply(source, view.width(), 1, picture.scanLine(y) + view.left, view.width(), 1);
    }
    return picture;
}
