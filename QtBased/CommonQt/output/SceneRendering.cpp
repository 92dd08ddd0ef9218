#include "output/SceneRendering.h"

#include "output/GraphicsImageItem.h"
#include "output/ImageParamHelper.h"
#include "output/RenderSize.h"

#include "controllers/AnnotationController.h"
#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "items/GraphicsLaneFrameItem.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>

using OstrelNative::ImageSize;
using OstrelNative::PixelRect;

SceneRendering::SceneRendering(ImageParamHelper* params, ScanDataItem* document, int requestedWidth,
                               int requestedHeight, bool keepPens, bool drawFrame)
    : mParams(params), mDocument(document), mRequestedSize(requestedWidth, requestedHeight), mRegionMode(false),
      mKeepPens(keepPens), mDrawFrame(drawFrame)
{
    if (const OstrelNative::RawImage* image = mParams ? mParams->image() : nullptr)
        mPixelRect = PixelRect{0, image->height() - 1, image->width() - 1, 0};
    populate();
}

SceneRendering::SceneRendering(ImageParamHelper* params, ScanDataItem* document, const QRectF& region,
                               int requestedWidth, int requestedHeight, bool keepPens, bool drawFrame)
    : mParams(params), mDocument(document), mRequestedSize(requestedWidth, requestedHeight), mRegionMode(true),
      mRegion(region), mKeepPens(keepPens), mDrawFrame(drawFrame)
{
    if (const OstrelNative::RawImage* image = mParams ? mParams->image() : nullptr)
        mPixelRect = regionPixels(region, image->size());
    populate();
}

SceneRendering::~SceneRendering()
{
    detachFromControllers();
}

void SceneRendering::detachFromControllers()
{
    // The controllers must not reach into the scene once its items are gone.
    if (mDocument) {
        if (AnnotationController* annotations = mDocument->annotationController())
            annotations->detachScene(this);
        if (LaneAndBandController* lanes = mDocument->laneAndBandController())
            lanes->detachScene(this);
        if (VolumeController* volumes = mDocument->volumeController())
            volumes->detachScene(this);
    }
}

std::atomic<int64_t> SceneRendering::sLargestPicturePixels{0};

PixelRect SceneRendering::regionPixels(const QRectF& region, const ImageSize& imageSize)
{
    // Left and top are cut only at 0, right and bottom only at the last pixel:
    // a region beyond the image gives an empty rectangle.
    const double bound = 1.0e9;
    auto truncated = [bound](double x) {
        if (!(x > -bound)) // NaN too
            return static_cast<int32_t>(-bound);
        return static_cast<int32_t>(std::min(x, bound));
    };
    PixelRect r;
    r.left = std::max(truncated(region.x()), 0);
    r.top = std::max(truncated(region.y()), 0);
    r.right = std::min(truncated(region.x() + region.width()), imageSize.width - 1);
    r.bottom = std::min(truncated(region.y() + region.height()), imageSize.height - 1);
    if (region.x() + region.width() < 0.0)
        r.right = -1;
    if (region.y() + region.height() < 0.0)
        r.bottom = -1;
    return r;
}

double SceneRendering::chooseScale(const QSize& requested, const PixelRect& rect)
{
    return chooseScale(requested, rect, QSizeF());
}

double SceneRendering::chooseScale(const QSize& requested, const PixelRect& rect, const QSizeF& extent)
{
    if (rect.isEmpty())
        return 1.0;
    const double w = rect.width();
    const double h = rect.height();
    double s = 1.0;
    if (requested != QSize(-1, -1)) {
        // What is rendered may reach past the image (lane labels, texts); the
        // request is for all of it, so all of it is fitted.
        const double fitWidth = extent.width() > w ? extent.width() : w;
        const double fitHeight = extent.height() > h ? extent.height() : h;
        s = std::min(requested.width() / fitWidth, requested.height() / fitHeight);
        if (!(s >= 1.0))
            s = 1.0;
    }
    // Counted wide: a large request must not wrap around before the test.
    // An image larger than the cap on its own is built below its resolution
    // rather than not at all.
    const double pixels = std::round(w * s) * std::round(h * s);
    if (pixels > static_cast<double>(GraphicsImageItem::kMaxPixels))
        s = std::sqrt(static_cast<double>(GraphicsImageItem::kMaxPixels) / (w * h));
    return s;
}

void SceneRendering::populate()
{
    // The overlays come first: the image item is fitted to the bounds of
    // everything that is rendered, not to the image alone. The image item
    // lies below them by its z value whatever the order.
    if (mDocument && mParams) {
        if (mDocument->annotationController() && mParams->showAnnotations())
            mDocument->annotationController()->attachScene(this);
        if (mDocument->laneAndBandController() && mParams->showLanesAndBands())
            mDocument->laneAndBandController()->attachScene(this);
        if (mDocument->volumeController() && mParams->showVolumes())
            mDocument->volumeController()->attachScene(this);
    }

    const OstrelNative::RawImage* image = mParams ? mParams->image() : nullptr;
    if (image && !mPixelRect.isEmpty()) {
        const QRectF pixels(mPixelRect.left, mPixelRect.top, mPixelRect.width(), mPixelRect.height());
        const QRectF rendered = pixels.united(mRegionMode ? mRegion : itemsBoundingRect());
        try {
            const OstrelNative::ImageColormap colormap = mParams->imageColormap();
            const OstrelNative::ImageTransform transform = mParams->imageTransform();
            mScale = chooseScale(mRequestedSize, mPixelRect, rendered.size());
            mImageItem = mRegionMode
                ? GraphicsImageItem::createForRegion(*image, transform, colormap, mPixelRect, mScale)
                : GraphicsImageItem::create(*image, transform, colormap, mScale);
        } catch (...) {
            // The destructor does not run for a scene that was never built.
            detachFromControllers();
            throw;
        }
        if (mImageItem) {
            mRenderedWidth = mImageItem->pixmapWidth();
            mRenderedHeight = mImageItem->pixmapHeight();
            addItem(mImageItem);
            mImageItem->setZValue(-1.0);
            mImageItem->setPos(mPixelRect.left, mPixelRect.top);
        }
    }

    if (mDrawFrame) {
        const QRectF bounds = itemsBoundingRect();
        addItem(new QGraphicsRectItem(bounds.adjusted(0.0, 0.0, -2.0, -2.0)));
    }
    clearSelection();
    setSceneRect(itemsBoundingRect());
}

void SceneRendering::setPenWidths()
{
    // One scene unit (one image pixel) drawn to scale, so lanes, bands and
    // volumes come out equally wide at any export or print size. A pen already
    // 1.0 wide may still be cosmetic (the volumes' screen pen).
    for (QGraphicsItem* item : items()) {
        if (auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item)) {
            QPen pen = shape->pen();
            pen.setWidthF(1.0);
            pen.setCosmetic(false);
            shape->setPen(pen);
        }
    }
}

QImage SceneRendering::renderImage(double scaleX, double scaleY, const QRectF& source, QPointF* actualScale,
                                   int64_t maxPixels)
{
    if (!mKeepPens)
        setPenWidths();
    double targetWidth = source.width() * scaleX;
    double targetHeight = source.height() * scaleY;
    int64_t width = RenderSize::wholePixels(targetWidth);
    int64_t height = RenderSize::wholePixels(targetHeight);
    if (width > 0 && height > 0 && maxPixels > 0 && double(width) * double(height) > double(maxPixels)) {
        // Too many pixels: the same picture, drawn coarser.
        const double shrink = std::sqrt(double(maxPixels) / (double(width) * double(height)));
        targetWidth = double(width) * shrink;
        targetHeight = double(height) * shrink;
        width = RenderSize::wholePixels(targetWidth);
        height = RenderSize::wholePixels(targetHeight);
        // A side below one pixel keeps one; the other then takes the rest.
        if (width < 1) {
            width = 1;
            targetWidth = 1.0;
            height = std::min<int64_t>(height, maxPixels);
            targetHeight = std::min(targetHeight, double(height));
        }
        if (height < 1) {
            height = 1;
            targetHeight = 1.0;
            width = std::min<int64_t>(width, maxPixels);
            targetWidth = std::min(targetWidth, double(width));
        }
    }
    if (actualScale) {
        *actualScale = QPointF(source.width() > 0.0 ? width / source.width() : 0.0,
                               source.height() > 0.0 ? height / source.height() : 0.0);
    }
    // QImage itself refuses what its int arithmetic cannot address.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return QImage();
    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    const int64_t pixels = width * height;
    int64_t largest = sLargestPicturePixels.load();
    while (pixels > largest && !sLargestPicturePixels.compare_exchange_weak(largest, pixels)) {
    }
    picture.fill(Qt::white);
    // Qt's default pen is non-cosmetic already: a default-pen line scales with the picture.
    QPainter painter(&picture);
    const QRectF target(0.0, 0.0, targetWidth, targetHeight);
    QGraphicsScene::render(&painter, target, source, Qt::KeepAspectRatio);
    redrawLegendsOffTheImage(painter, target, source);
    painter.end();
    return picture;
}

void SceneRendering::redrawLegendsOffTheImage(QPainter& painter, const QRectF& target, const QRectF& source)
{
    // On a dark image the molecular-weight legend is drawn white, and its
    // labels reach past the image onto the white the picture is filled with,
    // where they would vanish ("250" would read "50"). Where they lie on that
    // white they are drawn again in black; on the image they stay as they are.
    const auto white = [](const QColor& c) { return c.alpha() > 0 && qGray(c.rgb()) >= 250; };
    const QRectF imageRect = mImageItem ? mImageItem->sceneBoundingRect() : QRectF();
    QList<QGraphicsSimpleTextItem*> texts;
    QList<QGraphicsLineItem*> lines;
    bool reachesOff = false;
    for (QGraphicsItem* item : items()) {
        if (item->type() != GraphicsLaneFrameItem::Type || !item->isVisible())
            continue;
        for (QGraphicsItem* legend : static_cast<GraphicsLaneFrameItem*>(item)->legendItems()) {
            bool recolour = false;
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(legend); text && white(text->brush().color())) {
                texts << text;
                recolour = true;
            } else if (auto* line = dynamic_cast<QGraphicsLineItem*>(legend); line && white(line->pen().color())) {
                lines << line;
                recolour = true;
            }
            if (recolour && legend->isVisible() && !imageRect.contains(legend->sceneBoundingRect()))
                reachesOff = true;
        }
    }
    if (!reachesOff || source.width() <= 0.0 || source.height() <= 0.0)
        return;

    // The scene's own mapping of source onto target (aspect ratio kept).
    const double ratio = std::min(target.width() / source.width(), target.height() / source.height());
    const QTransform toPicture = QTransform()
                                     .translate(target.left(), target.top())
                                     .scale(ratio, ratio)
                                     .translate(-source.left(), -source.top());
    QPainterPath offImage;
    offImage.addRect(target);
    if (!imageRect.isEmpty()) {
        QPainterPath onImage;
        onImage.addRect(toPicture.mapRect(imageRect));
        offImage = offImage.subtracted(onImage);
    }

    QList<QBrush> brushes;
    for (QGraphicsSimpleTextItem* text : texts) {
        brushes << text->brush();
        text->setBrush(QBrush(Qt::black));
    }
    QList<QPen> pens;
    for (QGraphicsLineItem* line : lines) {
        pens << line->pen();
        QPen black = line->pen();
        black.setColor(Qt::black);
        line->setPen(black);
    }
    painter.save();
    painter.setClipPath(offImage);
    painter.fillRect(target, Qt::white);
    QGraphicsScene::render(&painter, target, source, Qt::KeepAspectRatio);
    painter.restore();
    for (int i = 0; i < texts.size(); ++i)
        texts[i]->setBrush(brushes[i]);
    for (int i = 0; i < lines.size(); ++i)
        lines[i]->setPen(pens[i]);
}

QPixmap SceneRendering::render(double scaleX, double scaleY, const QRectF& source, QPointF* actualScale)
{
    QImage picture = renderImage(scaleX, scaleY, source, actualScale);
    return picture.isNull() ? QPixmap() : QPixmap::fromImage(std::move(picture));
}

QPixmap SceneRendering::renderPixmap(double scaleX, double scaleY, QPointF* actualScale)
{
    return render(scaleX, scaleY, mRegionMode ? mRegion : itemsBoundingRect(), actualScale);
}
