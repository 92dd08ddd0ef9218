// An off-screen scene of one document image with its overlays, rendered into
// pictures at any scale: the publication export, the printed pages and the
// report's picture all draw through it. The image becomes a GraphicsImageItem
// made with the display transform and colormap the parameters give; the
// annotation, lane-frame and volume items are made by the document's own
// controllers, exactly as for a document window, so the output shows the
// analysis as the user sees it. The scene is registered with those controllers
// while it lives and unregistered when it is destroyed.
//
// The image item is built once, at the highest useful resolution (the size the
// caller asked for, fitted to the image with its overlays, never below the
// image's own, at most GraphicsImageItem::kMaxPixels), and every rendering
// only scales it. A rendered picture holds at most kMaxRenderedPixels (or the
// bound its caller gives): beyond it the picture is drawn coarser, so
// overlays that reach far past a small image never ask for more memory.
// The parameters and the document must outlive the scene.
#pragma once

#include "model/Geometry.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <cstdint>

class GraphicsImageItem;
class ImageParamHelper;
class ScanDataItem;

class SceneRendering : public QGraphicsScene
{
    Q_OBJECT

public:
    // The most pixels of one rendered picture, overlays included: a full
    // printable page at 600 dpi (128 MB at 4 bytes a pixel).
    static constexpr int64_t kMaxRenderedPixels = 32000000;

    // The whole image. A requested size of (-1, -1) asks for none.
    SceneRendering(ImageParamHelper* params, ScanDataItem* document, int requestedWidth = -1,
                   int requestedHeight = -1, bool keepPens = false, bool drawFrame = false);
    // A region of the image in image pixels; it is rendered as given, the
    // image item covers the part of it inside the image.
    SceneRendering(ImageParamHelper* params, ScanDataItem* document, const QRectF& region, int requestedWidth = -1,
                   int requestedHeight = -1, bool keepPens = false, bool drawFrame = false);
    ~SceneRendering() override;

    // Item pixels per image pixel of the image item.
    double scale() const { return mScale; }
    // The size of the image item's picture; empty when there is no image or
    // its picture could not be allocated.
    QSizeF renderedSize() const { return QSizeF(mRenderedWidth, mRenderedHeight); }
    // Inclusive pixel bounds of the part of the image the item shows.
    const OstrelNative::PixelRect& pixelRect() const { return mPixelRect; }
    GraphicsImageItem* imageItem() const { return mImageItem; }
    bool isRegion() const { return mRegionMode; }
    QRectF region() const { return mRegion; }

    // Renders the stored region (region mode) or the bounds of all items at
    // the scales given, at most kMaxRenderedPixels (coarser beyond it);
    // actualScale receives the factors reached after the picture's size was
    // bounded and cut to whole pixels. Null when it cannot be allocated.
    QPixmap renderPixmap(double scaleX, double scaleY, QPointF* actualScale = nullptr);
    // The same for a source rectangle in scene coordinates (a page tile).
    QPixmap render(double scaleX, double scaleY, const QRectF& source, QPointF* actualScale = nullptr);
    // The same into an image: white, opaque, at most maxPixels; null when it
    // cannot be allocated.
    QImage renderImage(double scaleX, double scaleY, const QRectF& source, QPointF* actualScale = nullptr,
                       int64_t maxPixels = kMaxRenderedPixels);
    using QGraphicsScene::render;

    // The pixels of the largest picture rendered since the last reset (all
    // scenes); lets a caller check what a print really allocated.
    static int64_t largestPicturePixels() { return sLargestPicturePixels.load(); }
    static void resetLargestPicturePixels() { sLargestPicturePixels.store(0); }

    // The scale of the image item for a requested size and an inclusive pixel
    // rectangle: 1 without a request or for a smaller one, the largest factor
    // that fits the request otherwise, held to GraphicsImageItem::kMaxPixels
    // (below 1 for an image that alone holds more).
    static double chooseScale(const QSize& requested, const OstrelNative::PixelRect& rect);
    // The same when what is rendered covers `extent` (image pixels) around
    // the rectangle: the request is fitted to the larger of the two.
    static double chooseScale(const QSize& requested, const OstrelNative::PixelRect& rect, const QSizeF& extent);
    // The inclusive pixel bounds of a region inside an image; empty when the
    // region misses the image.
    static OstrelNative::PixelRect regionPixels(const QRectF& region, const OstrelNative::ImageSize& imageSize);

private:
    void populate();
    void detachFromControllers();
    void setPenWidths();
    void redrawLegendsOffTheImage(QPainter& painter, const QRectF& target, const QRectF& source);

    static std::atomic<int64_t> sLargestPicturePixels;

    ImageParamHelper* mParams;
    QPointer<ScanDataItem> mDocument;
    int mRenderedWidth = 0;
    int mRenderedHeight = 0;
    double mScale = 1.0;
    QSize mRequestedSize;
    bool mRegionMode;
    QRectF mRegion;
    OstrelNative::PixelRect mPixelRect;
    bool mKeepPens;
    bool mDrawFrame;
    GraphicsImageItem* mImageItem = nullptr;
};
