/*
 * Turns raw 16-bit images into indexed 8-bit pictures and wraps them in scene items. Both ways of
 * creation prepare a picture with the colormap as its colour table, let the transform write into
 * its memory and pass it on to a pixmap. At scale 1 the raw values go straight through the
 * transform; at other scales they are first resampled into a buffer. A picture that is too large
 * yields null, so callers must check the result.
 */
#include "output/GraphicsImageItem.h"

#include "output/RenderSize.h"
#include "views/ImageHiResViewRescaler.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"

#include <QPixmap>
#include <QTransform>

#include <new>
#include <vector>

using OstrelNative::ImageColormap;
using OstrelNative::ImageSize;
using OstrelNative::ImageTransform;
using OstrelNative::PixelRect;
using OstrelNative::RawImage;
using OstrelNative::ViewMapper;

GraphicsImageItem::GraphicsImageItem(const QPixmap& pixmap)
    : QGraphicsPixmapItem(pixmap), mWidth(pixmap.width()), mHeight(pixmap.height())
{
}

QImage GraphicsImageItem::indexedDisplayImage(int width, int height, const ImageColormap& colormap)
{
    if (width <= 0 || height <= 0)
        return QImage();
    // The pixels are still uninitialised after this; the caller has to fill every row.
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    QVector<QRgb> colours(colormap.size());
    for (int i = 0; i < colormap.size(); ++i)
        colours[i] = qRgb(colormap.red(i), colormap.green(i), colormap.blue(i));
    image.setColorTable(colours);
    return image;
}

GraphicsImageItem* GraphicsImageItem::fromDisplayImage(QImage&& display)
{
    const QPixmap pixmap = QPixmap::fromImage(std::move(display));
    return pixmap.isNull() ? nullptr : new GraphicsImageItem(pixmap);
}

GraphicsImageItem* GraphicsImageItem::create(const RawImage& image, const ImageTransform& transform,
                                             const ImageColormap& colormap, double scale)
{
    if (scale != 1.0)
        return createForRegion(image, transform, colormap, PixelRect{0, image.height() - 1, image.width() - 1, 0},
                               scale);
    // Widened before multiplying, so that large sides cannot overflow 32 bits. 5000 by 5000 is
    // exactly the limit and still passes.
    if (static_cast<int64_t>(image.width()) * image.height() > kMaxPixels)
        return nullptr;
    QImage display = indexedDisplayImage(image.width(), image.height(), colormap);
    if (display.isNull())
        return nullptr;
    {
        const OstrelNative::RawImageConstClaim claim(image);
        // The display image's rows are padded: its line length is the stride.
        transform.apply(claim.data(), image.width(), image.height(), display.bits(), display.bytesPerLine(),
                        image.height());
    }
    return fromDisplayImage(std::move(display));
}

GraphicsImageItem* GraphicsImageItem::createForRegion(const RawImage& image, const ImageTransform& transform,
                                                      const ImageColormap& colormap, const PixelRect& rect,
                                                      double scale)
{
    const PixelRect r = rect.clippedTo(image.size());
    // Written as a negation so that a scale that is not a number is refused too.
    if (r.isEmpty() || !(scale > 0.0))
        return nullptr;
    const int32_t w = r.width();
    const int32_t h = r.height();
    const int64_t viewWidth = RenderSize::wholePixels(w * scale);
    const int64_t viewHeight = RenderSize::wholePixels(h * scale);
    if (viewWidth <= 0 || viewHeight <= 0 || viewWidth * viewHeight > kMaxPixels)
        return nullptr;
    const int32_t W = static_cast<int32_t>(viewWidth);
    const int32_t H = static_cast<int32_t>(viewHeight);

    QImage display = indexedDisplayImage(W, H, colormap);
    if (display.isNull())
        return nullptr;
    try {
        std::vector<uint16_t> buffer(static_cast<std::size_t>(viewWidth * viewHeight));
        // Uses the scale reached after rounding to whole pixels, not the one asked for: 100
        // columns drawn as 33 give 0.33.
        const ViewMapper mapper(image.size(), ImageSize{W, H}, r, static_cast<double>(W) / w);
        // Magnified, the rescaler interpolates the raw values as the zoom view does.
        const ImageHiResViewRescaler rescaler(image, mapper);
        // These references may point into the rescaler, which must therefore live until the
        // resampling is done.
        const RawImage& source = rescaler.active ? *rescaler.rescaledImage : image;
        const ViewMapper& sourceMapper = rescaler.active ? *rescaler.rescaledMapper : mapper;
        OstrelNative::ViewResampler(source).resample(buffer.data(), viewWidth * viewHeight, sourceMapper);
        transform.apply(buffer.data(), W, H, display.bits(), display.bytesPerLine(), H);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    GraphicsImageItem* item = fromDisplayImage(std::move(display));
    // Brings the item back to the rectangle's size in scene units: 200 columns drawn as 400 pixels
    // get the factor 0.5. The width's ratio serves both axes, so pixels stay square.
    if (item)
        item->setTransform(QTransform::fromScale(static_cast<double>(w) / W, static_cast<double>(w) / W));
    return item;
}
