/*
 * Draws a 16-bit image beneath the items of a graphics scene, coloured through a transform and a
 * colormap. Setters change state, mark the rendering or the colour table dirty and ask for a
 * repaint; the rendering itself happens in drawBackground. There the view mapper is synced with
 * the scene's zoom, position and viewport size, and if needed the visible part is resampled into a
 * 16-bit buffer, looked up in a 65536-entry colour table and kept as a QImage. setImage has to
 * come first: without an image, transform changes are ignored.
 */
#include "views/ImageZoomViewWidget.h"

#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"
#include "settings/DeveloperMode.h"
#include "views/ImageHiResViewRescaler.h"
#include "views/ImageHistogramWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

using OstrelNative::ImageColormap;
using OstrelNative::ImageSize;
using OstrelNative::ImageTransform;
using OstrelNative::ImageTransformParameters;
using OstrelNative::PixelRect;
using OstrelNative::RawImage;
using OstrelNative::ViewMapper;

namespace {

ImageSize toImageSize(const QSize& size)
{
    return ImageSize{size.width(), size.height()};
}

// The viewport in device pixels: images are rendered at the screen's resolution.
QSize deviceSize(const QSize& size, qreal ratio)
{
    return QSize(static_cast<int>(std::lround(size.width() * ratio)),
                 static_cast<int>(std::lround(size.height() * ratio)));
}

// The mapper keeps its centre in single precision and samples the pixel under
// each viewport pixel's corner. Where a corner falls exactly on a pixel edge, a
// centre rounded down would sample the pixel before it, drawing the image one
// viewport pixel away from the scene items; rounded up it cannot.
float notBelow(double value)
{
    // The conversion rounds to the nearest float, which may lie below. 16777217 becomes 16777216
    // and is then raised to the next float, 16777218; a value that was rounded up stays.
    float f = static_cast<float>(value);
    if (static_cast<double>(f) < value)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

} // namespace

ImageZoomViewWidget::ImageZoomViewWidget(QWidget* parent) : ZoomViewWidget(parent)
{
    // Registered because two signals carry these types, and Qt can copy arguments into a queued
    // connection only for registered types.
    qRegisterMetaType<ImageTransformParameters>();
    qRegisterMetaType<ImageColormap>();
    // The image lies under everything: any change repaints the whole viewport,
    // which costs a copy of the kept rendering.
    if (developerSetting("HIRES_DISABLE_FULLUPDATE") != "1")
        setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Every paint covers the whole viewport itself; a fill beforehand would be wasted.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

ImageZoomViewWidget::~ImageZoomViewWidget() = default;

bool ImageZoomViewWidget::hasImage() const
{
    // Mapper and image come and go together in setImage and clearImage; drawing needs both.
    return mViewMapper && mImage;
}

void ImageZoomViewWidget::setImage(RawImage* image, float widthMm, float heightMm, bool reset)
{
    if (!image)
        return;
    // An image of the same size keeps the mapper, zoom and position, so pixels can be exchanged
    // without moving the view. A first image or another size forces a reset.
    if (!mImage || image->size() != mImageSize)
        reset = true;
    mImage = image;
    mImageSize = image->size();
    mDisplayDirty = true;
    mColourTableDirty = true;
    setImageRect(QRect(0, 0, image->width(), image->height()));
    if (reset) {
        createViewMapper(QSize(image->width(), image->height()), widthMm, heightMm, viewport()->size());
        fitInWindow();
    }
    // Builds a transform only if there is none: an image set over another keeps the present cuts
    // until a new transform is given or clearImage drops it.
    createImageTransform();
    // The colormap outlives clearImage, so a chosen one also applies to the next image.
    if (!mColormap)
        createDefaultColormap();
    emit viewChanged();
    viewport()->update();
}

void ImageZoomViewWidget::showChannel(const ScanDataItem& document, int channel)
{
    const ScanImage* scanImage = document.channelImage(channel);
    if (!scanImage || !scanImage->rawImage())
        return;
    // Has to come before the stored settings are applied, since setImageTransform does nothing
    // until setImage has built a transform.
    setImage(scanImage->rawImage(), scanImage->widthMm(), scanImage->heightMm(), true);
    const ScanChannelData* kept = document.channelData(channel);
    // A high cut of 0 marks a channel for which no transform was stored.
    if (kept->transform.highFraction != 0.0f)
        setImageTransform(kept->transform);
    if (!kept->colormapName.isEmpty())
        setImageColormap(OstrelNative::makeStandardColormapByName(kept->colormapName.toStdString()));
}

void ImageZoomViewWidget::clearImage()
{
    mImage = nullptr;
    mImageSize = ImageSize{};
    // Without image and mapper, drawBackground paints plain grey, so the kept rendering need not
    // be freed here.
    deleteViewMapper();
    mTransform.reset();
    mSpareCopy.reset();
    mColourTableDirty = true;
    emit viewChanged();
    viewport()->update();
}

void ImageZoomViewWidget::setImageTransform(const ImageTransformParameters& parameters)
{
    if (!mTransform)
        return;
    mTransform->setParameters(parameters);
    mDisplayDirty = true;
    mColourTableDirty = true;
    viewport()->update();
    // Sends the parameters as the transform now holds them, not the argument.
    emit imageTransformChanged(mTransform->parameters());
}

ImageTransformParameters ImageZoomViewWidget::imageTransform() const
{
    if (mTransform)
        return mTransform->parameters();
    // With no transform both cuts are 0, the same mark showChannel reads as nothing stored.
    ImageTransformParameters none;
    none.lowFraction = 0.0f;
    none.highFraction = 0.0f;
    none.gamma = 1.0;
    none.invert = false;
    none.highlightSaturated = true;
    return none;
}

void ImageZoomViewWidget::setImageColormap(const ImageColormap& colormap)
{
    // Works on a copy of the given colormap and needs no image; the colour table follows at the
    // next rendering.
    mColormap = std::make_unique<ImageColormap>(colormap);
    applyColormapToDisplayImage();
    mDisplayDirty = true;
    viewport()->update();
    emit imageColormapChanged(*mColormap);
}

QPointF ImageZoomViewWidget::imageAnchor() const
{
    if (!mViewMapper)
        return QPointF(0.0, 0.0);
    // The centre in image pixels as of the last sync, which takes place while painting.
    return QPointF(mViewMapper->center().x, mViewMapper->center().y);
}

void ImageZoomViewWidget::updateHistogram(ImageHistogramWidget* histogram) const
{
    if (!histogram)
        return;
    histogram->setImage(mImage);
    // A null image empties the histogram; colormap and transform are handed over only when all
    // three exist.
    if (mImage && mColormap && mTransform) {
        histogram->setColormap(mColormap.get());
        histogram->setTransform(mTransform.get());
    }
}

// Common end of the cut, gamma and invert slots. The transform must exist, which those slots test
// first.
void ImageZoomViewWidget::transformEdited()
{
    mDisplayDirty = true;
    mColourTableDirty = true;
    viewport()->update();
    emit imageTransformChanged(mTransform->parameters());
}

void ImageZoomViewWidget::on_transformLowFracChanged(float fraction)
{
    if (!mViewMapper || !mTransform)
        return;
    mTransform->setLowFraction(fraction);
    transformEdited();
}

void ImageZoomViewWidget::on_transformHighFracChanged(float fraction)
{
    if (!mViewMapper || !mTransform)
        return;
    mTransform->setHighFraction(fraction);
    transformEdited();
}

void ImageZoomViewWidget::on_transformGammaChanged(float gamma)
{
    if (!mViewMapper || !mTransform)
        return;
    mTransform->setGamma(gamma);
    transformEdited();
}

void ImageZoomViewWidget::on_transformInvertChanged(bool invert)
{
    if (!mViewMapper || !mTransform)
        return;
    mTransform->setInvert(invert);
    transformEdited();
}

void ImageZoomViewWidget::on_transformHighlightChanged(bool highlight)
{
    if (!mViewMapper || !mTransform)
        return;
    // Repaints like the other slots but emits no imageTransformChanged.
    mTransform->setHighlightSaturated(highlight);
    mDisplayDirty = true;
    mColourTableDirty = true;
    viewport()->update();
}

// ---------------------------------------------------------------- the pieces

void ImageZoomViewWidget::createDefaultColormap()
{
    mColormap = std::make_unique<ImageColormap>();
    mColourTableDirty = true;
}

void ImageZoomViewWidget::createImageTransform()
{
    if (mTransform || !mImage)
        return;
    mTransform = std::make_unique<ImageTransform>(*mImage);
    mColourTableDirty = true;
}

void ImageZoomViewWidget::createViewMapper(const QSize& imageSize, float widthMm, float heightMm,
                                           const QSize& viewSize)
{
    // The mapper counts in device pixels: a viewport 800 wide at ratio 1.5 becomes 1200.
    mViewMapper = std::make_unique<ViewMapper>(toImageSize(imageSize),
                                               toImageSize(deviceSize(viewSize, devicePixelRatioF())));
    // A physical size of zero or less counts as unknown, and the mapper keeps its own pan
    // increment.
    if (widthMm > 0.0f && heightMm > 0.0f)
        mViewMapper->setPanIncrement(widthMm, heightMm);
}

void ImageZoomViewWidget::deleteViewMapper()
{
    mViewMapper.reset();
}

void ImageZoomViewWidget::allocateDisplayImage(const QSize& size)
{
    if (mDisplayImage && mDisplayImage->size() == size)
        return;
    if (!mColormap)
        createDefaultColormap();
    // Every rendering writes each pixel: no clearing needed.
    const std::size_t count = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height());
    // The pixel store grows and never shrinks, so making the window smaller and larger again costs
    // no new memory.
    if (mDisplayPixels.size() < count)
        mDisplayPixels.resize(count);
    // The QImage wraps the store without owning it. Growing the store may move it, so the image
    // has to be made anew right after; resizing it anywhere else would leave the image pointing at
    // freed memory. Rows are packed: 800 pixels take 3200 bytes.
    mDisplayImage = std::make_unique<QImage>(reinterpret_cast<uchar*>(mDisplayPixels.data()), size.width(),
                                             size.height(), size.width() * static_cast<int>(sizeof(QRgb)),
                                             QImage::Format_RGB32);
    applyColormapToDisplayImage();
}

void ImageZoomViewWidget::applyColormapToDisplayImage()
{
    // The colours come from the combined table, made again before the next rendering.
    mColourTableDirty = true;
}

void ImageZoomViewWidget::updateColourTable()
{
    if (!mColourTableDirty || !mTransform || !mColormap)
        return;
    // Joins two steps into one lookup: raw value to display value through the transform, display
    // value to colour through the colormap. A rendering then costs one table read for each pixel.
    QRgb colours[ImageColormap::kSize];
    for (int i = 0; i < ImageColormap::kSize; ++i)
        colours[i] = qRgb(mColormap->red(i), mColormap->green(i), mColormap->blue(i));
    // One entry for every 16-bit value, so a pixel can index the table without a range check.
    mColourTable.resize(65536);
    for (int v = 0; v < 65536; ++v)
        mColourTable[static_cast<std::size_t>(v)] = colours[mTransform->displayValue(static_cast<uint16_t>(v))];
    mColourTableDirty = false;
}

QRgb ImageZoomViewWidget::displayColour(uint16_t value)
{
    updateColourTable();
    // Black until a first table could be built, which takes both a transform and a colormap.
    return mColourTable.empty() ? qRgb(0, 0, 0) : mColourTable[value];
}

void ImageZoomViewWidget::renderDisplayImage()
{
    if (!mImage || !mViewMapper || !mTransform || !mColormap)
        return;
    // The part of the viewport the image covers, in device pixels. It has no area when the image
    // lies out of view.
    const PixelRect& view = mViewMapper->viewRect();
    const int32_t w = view.width();
    const int32_t h = view.height();
    if (w <= 0 || h <= 0)
        return;
    allocateDisplayImage(QSize(w, h));
    updateColourTable();

    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Grows only, so it may be longer than this rendering needs; count bounds the part in use.
    if (mBuffer.size() < count)
        mBuffer.resize(count);

    // Hands over the copy kept from the last rendering. If the rescaler becomes active, its image
    // is taken back below for the next time.
    ImageHiResViewRescaler rescaler(*mImage, *mViewMapper, std::move(mSpareCopy));
    const RawImage& source = rescaler.active ? *rescaler.rescaledImage : *mImage;
    // Image and mapper have to come from the same side: a rescaled image goes with the mapper made
    // for it.
    const ViewMapper& mapper = rescaler.active ? *rescaler.rescaledMapper : *mViewMapper;
    OstrelNative::ViewResampler(source).resample(mBuffer.data(), static_cast<int64_t>(count), mapper);

    const QRgb* const table = mColourTable.data();
    for (int32_t y = 0; y < h; ++y) {
        // Rows lie packed at the view's width, not the viewport's: with w = 800, row 2 starts at
        // index 1600.
        const uint16_t* values = mBuffer.data() + static_cast<std::size_t>(y) * w;
        QRgb* colours = reinterpret_cast<QRgb*>(mDisplayImage->scanLine(y));
        for (int32_t x = 0; x < w; ++x)
            colours[x] = table[values[x]];
    }
    if (rescaler.active)
        mSpareCopy = std::move(rescaler.rescaledImage);
    ++mRenderCount;
}

// Copies the viewport's size, zoom and position into the mapper and tells whether anything
// differed, which calls for a new rendering. The mapper must exist.
bool ImageZoomViewWidget::syncViewMapper()
{
    const qreal ratio = devicePixelRatioF();
    bool changed = false;
    const ImageSize viewSize = toImageSize(deviceSize(viewport()->size(), ratio));
    if (viewSize != mViewMapper->viewSize()) {
        mViewMapper->setViewSize(viewSize);
        changed = true;
    }
    // Scene zoom counts logical pixels, the mapper device pixels: zoom 1.5 at ratio 2 becomes 3.
    const double zoom = currentZoom() * ratio;
    if (zoom != mViewMapper->zoom()) {
        mViewMapper->setZoom(zoom);
        changed = true;
    }
    // The image point under the exact viewport centre, where the mapper puts its centre.
    const QPointF centre = viewportTransform().inverted().map(
        QPointF(viewport()->width() * 0.5, viewport()->height() * 0.5));
    // Capped at the image's size, so a viewport centre beyond the right or bottom edge maps to
    // that edge.
    const float cx = std::min(notBelow(centre.x()), static_cast<float>(mImageSize.width));
    const float cy = std::min(notBelow(centre.y()), static_cast<float>(mImageSize.height));
    // Exact comparison works here, because painting an unmoved view again computes the same
    // floats.
    if (cx != mViewMapper->center().x || cy != mViewMapper->center().y) {
        mViewMapper->setCenter(cx, cy);
        changed = true;
    }
    return changed;
}

void ImageZoomViewWidget::drawBackground(QPainter* painter, const QRectF& rect)
{
    const QBrush grey(Qt::gray, Qt::SolidPattern);
    if (!hasImage()) {
        // The viewport is declared opaque, so the exposed area has to be filled even without an
        // image.
        painter->fillRect(rect, grey);
        return;
    }
    // The viewport does not fill itself: without the grey margins the
    // background shows there, as it would behind any view.
    if (!fillMargins)
        painter->fillRect(rect, viewport()->palette().brush(QPalette::Base));
    ZoomViewWidget::drawBackground(painter, rect);
    // The sync stands first so that it runs whatever the flags say; behind a true flag it would be
    // skipped, and the rendering would use the old zoom and centre.
    if (syncViewMapper() || !mDisplayImage || mDisplayDirty) {
        renderDisplayImage();
        mDisplayDirty = false;
    }
    if (!mDisplayImage)
        return;

    painter->save();
    // The painter arrives with the scene's transform, but the rendering is already in viewport
    // pixels. The restore at the end gives the scene's transform back.
    painter->resetTransform();
    const qreal ratio = devicePixelRatioF();
    const PixelRect& view = mViewMapper->viewRect();
    // From device back to logical pixels: 1500 wide at ratio 1.5 is drawn 1000 wide.
    const QRectF target(view.left / ratio, view.top / ratio, view.width() / ratio, view.height() / ratio);
    if (fillMargins) {
        const qreal vw = viewport()->width();
        const qreal vh = viewport()->height();
        // Top and bottom bars span the full width, left and right ones just the image's height, so
        // none overlap. In an 800 x 600 viewport, an image from x = 100 to 700 over the full
        // height gets two side bars of 100.
        if (target.top() > 0)
            painter->fillRect(QRectF(0, 0, vw, target.top()), grey);
        if (target.bottom() < vh)
            painter->fillRect(QRectF(0, target.bottom(), vw, vh - target.bottom()), grey);
        if (target.left() > 0)
            painter->fillRect(QRectF(0, target.top(), target.left(), target.height()), grey);
        if (target.right() < vw)
            painter->fillRect(QRectF(target.right(), target.top(), vw - target.right(), target.height()), grey);
    }
    // Target size times ratio equals the image's pixel size, so each rendered pixel lands on one
    // device pixel.
    mDisplayImage->setDevicePixelRatio(ratio);
    painter->drawImage(target, *mDisplayImage);
    painter->restore();
}
