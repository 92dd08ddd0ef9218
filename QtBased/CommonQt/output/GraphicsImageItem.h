// The image of an off-screen scene: a document image, whole or an inclusive
// pixel rectangle of it, turned into colours through a display transform and a
// colormap at a given scale. Above scale 1 the raw 16-bit values are resampled
// first (through the view's high-resolution rescaler, as the zoom view does)
// and the transform runs afterwards, so it sees true values at the higher
// resolution and saturated pixels stay marked.
#pragma once

#include "model/Geometry.h"

#include <QGraphicsPixmapItem>
#include <QImage>

#include <cstdint>

namespace OstrelNative {
class ImageColormap;
class ImageTransform;
class RawImage;
}

class GraphicsImageItem : public QGraphicsPixmapItem
{
public:
    enum { Type = QGraphicsItem::UserType + 895 };
    int type() const override { return Type; }

    // The most pixels an image item holds; bounds its memory whatever the
    // scale asked for.
    static constexpr int64_t kMaxPixels = 25000000;

    // The whole image at a scale; null when the picture cannot be allocated.
    // Throws the library's exception when the transform has no table.
    static GraphicsImageItem* create(const OstrelNative::RawImage& image, const OstrelNative::ImageTransform& transform,
                                     const OstrelNative::ImageColormap& colormap, double scale);
    // An inclusive pixel rectangle of the image (inside the image, not empty)
    // at a scale; the item covers the rectangle's size in scene units. Null
    // when the picture would exceed kMaxPixels or cannot be allocated.
    static GraphicsImageItem* createForRegion(const OstrelNative::RawImage& image,
                                              const OstrelNative::ImageTransform& transform,
                                              const OstrelNative::ImageColormap& colormap,
                                              const OstrelNative::PixelRect& rect, double scale);
    // An 8-bit indexed picture whose colour table is the colormap, opaque;
    // null when it cannot be allocated.
    static QImage indexedDisplayImage(int width, int height, const OstrelNative::ImageColormap& colormap);

    // The size of the item's picture in pixels.
    int pixmapWidth() const { return mWidth; }
    int pixmapHeight() const { return mHeight; }

private:
    explicit GraphicsImageItem(const QPixmap& pixmap);
    // Null when the pixmap cannot be allocated.
    static GraphicsImageItem* fromDisplayImage(QImage&& display);

    int mWidth;
    int mHeight;
};
