#include "output/SceneRendering.h"

#include "output/GraphicsImageItem.h"
#include "output/ImageParamHelper.h"
#include "output/RenderSize.h"

#include "controllers/AnnotationController.h"
#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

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
    if (requested == QSize(-1, -1) || rect.isEmpty())
        return 1.0;
    const double w = rect.width();
    const double h = rect.height();
    double s = std::min(requested.width() / w, requested.height() / h);
    if (!(s >= 1.0))
        return 1.0;
    // Counted wide: a large request must not wrap around before the test.
    const double pixels = std::round(w * s) * std::round(h * s);
    if (pixels > static_cast<double>(GraphicsImageItem::kMaxPixels))
        s = std::sqrt(static_cast<double>(GraphicsImageItem::kMaxPixels) / (w * h));
    return std::max(s, 1.0);
}

void SceneRendering::populate()
{
    const OstrelNative::RawImage* image = mParams ? mParams->image() : nullptr;
    if (image && !mPixelRect.isEmpty()) {
        const OstrelNative::ImageColormap colormap = mParams->imageColormap();
        const OstrelNative::ImageTransform transform = mParams->imageTransform();
        mScale = chooseScale(mRequestedSize, mPixelRect);
        mImageItem = mRegionMode
            ? GraphicsImageItem::createForRegion(*image, transform, colormap, mPixelRect, mScale)
            : GraphicsImageItem::create(*image, transform, colormap, mScale);
        if (mImageItem) {
            mRenderedWidth = mImageItem->pixmapWidth();
            mRenderedHeight = mImageItem->pixmapHeight();
            addItem(mImageItem);
            mImageItem->setZValue(-1.0);
            mImageItem->setPos(mPixelRect.left, mPixelRect.top);
        }
    }

    if (mDocument && mParams) {
        if (mDocument->annotationController() && mParams->showAnnotations())
            mDocument->annotationController()->attachScene(this);
        if (mDocument->laneAndBandController() && mParams->showLanesAndBands())
            mDocument->laneAndBandController()->attachScene(this);
        if (mDocument->volumeController() && mParams->showVolumes())
            mDocument->volumeController()->attachScene(this);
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
    for (QGraphicsItem* item : items()) {
        if (auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item)) {
            if (shape->pen().widthF() == 1.0)
                continue;
            QPen pen = shape->pen();
            pen.setWidthF(1.0);
            shape->setPen(pen);
        }
    }
}

QImage SceneRendering::renderImage(double scaleX, double scaleY, const QRectF& source, QPointF* actualScale)
{
    if (!mKeepPens)
        setPenWidths();
    const double targetWidth = source.width() * scaleX;
    const double targetHeight = source.height() * scaleY;
    const int64_t width = RenderSize::wholePixels(targetWidth);
    const int64_t height = RenderSize::wholePixels(targetHeight);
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
    picture.fill(Qt::white);
    // Qt's default pen is non-cosmetic already: a default-pen line scales with the picture.
    QPainter painter(&picture);
    QGraphicsScene::render(&painter, QRectF(0.0, 0.0, targetWidth, targetHeight), source, Qt::KeepAspectRatio);
    painter.end();
    return picture;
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
