/*
 * Builds one viewport-sized RGB picture from up to three 16-bit images, one per colour byte.
 * Setting or clearing a channel recomputes the channels' offsets in a common scene rectangle that
 * starts at (0, 0). At each paint the channels' mappers are compared with the scroll position and
 * zoom, and the picture is resampled only when one differs or the dirty flag is set; otherwise the
 * paint is a copy. Edits to a transform render at once instead of waiting for the paint. One
 * sample buffer serves the channels in turn.
 */
#include "views/MultiImageZoomViewWidget.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"

#include <QPainter>

#include <algorithm>

using OstrelNative::ImageSize;
using OstrelNative::ImageTransform;
using OstrelNative::PixelRect;
using OstrelNative::RawImage;
using OstrelNative::ViewMapper;

MultiImageZoomViewWidget::MultiImageZoomViewWidget(QWidget* parent) : ZoomViewWidget(parent)
{
    // The composite lies under everything and covers the whole viewport.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Qt no longer erases the viewport before a paint, so drawBackground has to cover it itself,
    // with the composite or with grey.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defaulted here because the header only declares ViewMapper and ImageTransform, and the channels'
// unique_ptrs need the complete types to delete them.
MultiImageZoomViewWidget::~MultiImageZoomViewWidget() = default;

bool MultiImageZoomViewWidget::hasImage() const
{
    const bool anyMapper = std::any_of(mChannels.begin(), mChannels.end(), [](const Channel& c) { return !!c.mapper; });
    const bool anyTransform =
        std::any_of(mChannels.begin(), mChannels.end(), [](const Channel& c) { return !!c.transform; });
    return anyMapper && anyTransform;
}

// Null for a value outside Red to Blue, which an EChannel cast from an int can hold; callers
// return on null.
MultiImageZoomViewWidget::Channel* MultiImageZoomViewWidget::validChannel(int channel)
{
    return channel >= Red && channel <= Blue ? &mChannels[static_cast<std::size_t>(channel)] : nullptr;
}

// Indexes the array without a check, as channelTransform does, so the channel must be Red, Green
// or Blue.
QPoint MultiImageZoomViewWidget::channelOffset(EChannel channel) const
{
    const Channel& c = mChannels[static_cast<std::size_t>(channel)];
    return QPoint(c.offsetX, c.offsetY);
}

const ImageTransform* MultiImageZoomViewWidget::channelTransform(EChannel channel) const
{
    return mChannels[static_cast<std::size_t>(channel)].transform.get();
}

void MultiImageZoomViewWidget::setChannelImage(EChannel channel, RawImage* image, float widthMm, float heightMm)
{
    Channel* c = validChannel(channel);
    if (!c || !image)
        return;
    // Replacing an image drops the old transform too, so the new one starts with a transform made
    // from its own pixels.
    if (c->image)
        clearChannel(channel);
    c->image = image;
    c->mapper = std::make_unique<ViewMapper>(ImageSize{image->width(), image->height()},
                                             ImageSize{viewport()->width(), viewport()->height()});
    if (widthMm > 0.0f && heightMm > 0.0f)
        c->mapper->setPanIncrement(widthMm, heightMm);

    const QRect shown = imageRect();
    if (shown.isEmpty()) {
        setImageRect(QRect(0, 0, image->width(), image->height()));
        fitInWindow();
    } else {
        // Centres the new image on the rectangle shown so far. With 1000 x 800 shown, a 1200 x 600
        // image gets the offsets -100 and 100; updateSceneRect then removes the negative one.
        c->offsetX = (shown.width() - image->width()) / 2;
        c->offsetY = (shown.height() - image->height()) / 2;
        updateSceneRect();
    }
    if (!c->transform)
        c->transform = std::make_unique<ImageTransform>(*image);
    mCompositeDirty = true;
    viewport()->update();
}

// After the last channel is cleared the image rectangle stays, since updateSceneRect ignores an
// empty union. The next image is therefore centred on the old rectangle and the view is not fitted
// again.
void MultiImageZoomViewWidget::clearChannel(EChannel channel)
{
    Channel* c = validChannel(channel);
    if (!c || !c->image)
        return;
    c->mapper.reset();
    c->transform.reset();
    c->image = nullptr;
    c->offsetX = 0;
    c->offsetY = 0;
    updateSceneRect();
    viewport()->update();
}

// Moves the offsets so that the union of the channels starts at (0, 0). Channels of 1000 x 800 at
// (0, 0) and 1200 x 600 at (-100, 100) unite to 1200 x 800 from x = -100; both move right by 100,
// to (100, 0) and (0, 100).
void MultiImageZoomViewWidget::updateSceneRect()
{
    QRect united;
    for (const Channel& c : mChannels) {
        if (c.image)
            united |= QRect(c.offsetX, c.offsetY, c.image->width(), c.image->height());
    }
    if (!united.isEmpty() && united.topLeft() != QPoint(0, 0)) {
        for (Channel& c : mChannels) {
            if (c.image) {
                c.offsetX -= united.left();
                c.offsetY -= united.top();
            }
        }
        united.moveTopLeft(QPoint(0, 0));
    }
    if (!united.isEmpty() && united != imageRect())
        setImageRect(united);
    // Set even when the rectangle is unchanged: a cleared channel must vanish from the composite
    // although the other mappers are still in step.
    mCompositeDirty = true;
}

bool MultiImageZoomViewWidget::syncChannel(Channel& c)
{
    const QRect viewportRect(0, 0, viewport()->width(), viewport()->height());
    const QRectF channelScene(c.offsetX, c.offsetY, c.image->width(), c.image->height());
    const QRectF visible = channelScene & mapToScene(viewportRect).boundingRect();
    const QRect onScreen = mapFromScene(channelScene).boundingRect() & viewportRect;

    // The mapper covers exactly the channel's part of the viewport; the
    // composite places it there.
    const ImageSize viewSize = visible.isEmpty() || onScreen.isEmpty() ? ImageSize{0, 0}
                                                                        : ImageSize{onScreen.width(), onScreen.height()};
    bool changed = false;
    if (viewSize != c.mapper->viewSize()) {
        c.mapper->setViewSize(viewSize);
        changed = true;
    }
    if (onScreen.topLeft() != c.viewOrigin) {
        c.viewOrigin = onScreen.topLeft();
        changed = true;
    }
    // A channel scrolled out of view has no meaningful centre, so zoom and centre keep their old
    // values until it is visible again.
    if (viewSize.width == 0)
        return changed;
    const double zoom = currentZoom();
    if (zoom != c.mapper->zoom()) {
        c.mapper->setZoom(zoom);
        changed = true;
    }
    // The centre is in the channel's own pixels: a visible centre of (300, 200) with offset (100,
    // 0) gives (200, 200). It is narrowed to float before the comparison, so a double's rounding
    // remainder does not count as a change at each paint.
    const QPointF centre = visible.center() - QPointF(c.offsetX, c.offsetY);
    const float cx = static_cast<float>(centre.x());
    const float cy = static_cast<float>(centre.y());
    if (cx != c.mapper->center().x || cy != c.mapper->center().y) {
        c.mapper->setCenter(cx, cy);
        changed = true;
    }
    return changed;
}

void MultiImageZoomViewWidget::renderComposite()
{
    const QSize size = viewport()->size();
    if (!mComposite || mComposite->size() != size)
        mComposite = std::make_unique<QImage>(size, QImage::Format_RGB32);
    // Channels without an image are skipped below, so their bytes stay 0 from this fill.
    mComposite->fill(0u);
    uint8_t* bits = mComposite->bits();
    const int32_t bytesPerLine = mComposite->bytesPerLine();
    const int32_t height = mComposite->height();
    for (int channel = Red; channel <= Blue; ++channel) {
        Channel& c = mChannels[static_cast<std::size_t>(channel)];
        if (!c.image || !c.mapper || !c.transform)
            continue;
        const PixelRect& view = c.mapper->viewRect();
        // Widened to 64 bits before the product. A channel out of view has a view size of 0 and
        // ends with n = 0.
        const int64_t n = c.mapper->viewSize().width > 0 && !view.isEmpty()
                              ? static_cast<int64_t>(view.width()) * view.height()
                              : 0;
        if (n <= 0) {
            ImageTransform::clearChannel(bits, bytesPerLine, height, channel);
            continue;
        }
        // Only grows, so it may be longer than n; the count is passed to the resampler separately.
        if (mBuffer.size() < static_cast<std::size_t>(n))
            mBuffer.resize(static_cast<std::size_t>(n));
        OstrelNative::ViewResampler(*c.image).resample(mBuffer.data(), n, *c.mapper);
        // Shifts the rectangle from the mapper's view to the viewport: with viewOrigin.x() at 100,
        // left 0 becomes 100.
        PixelRect placed = view;
        placed.left += c.viewOrigin.x();
        placed.right += c.viewOrigin.x();
        placed.top += c.viewOrigin.y();
        placed.bottom += c.viewOrigin.y();
        c.transform->applyToChannel(mBuffer.data(), placed, bits, bytesPerLine, height, channel);
    }
}

void MultiImageZoomViewWidget::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawBackground(painter, rect);
    // syncChannels must stand first: after a set dirty flag the || would skip it, and the
    // composite would be rendered with outdated mappers.
    if (syncChannels() || mCompositeDirty) {
        renderComposite();
        mCompositeDirty = false;
    }
    // Once a picture was made it stays: clearing every channel leaves black,
    // not the grey of a viewer that never showed anything.
    if (mComposite) {
        painter->save();
        // The painter arrives in scene coordinates, while the composite is in viewport pixels.
        painter->resetTransform();
        painter->setClipping(false);
        painter->drawImage(QRect(QPoint(0, 0), viewport()->size()), *mComposite);
        painter->restore();
    } else {
        painter->fillRect(rect, QBrush(Qt::gray, Qt::SolidPattern));
    }
}

bool MultiImageZoomViewWidget::syncChannels()
{
    bool changed = false;
    for (Channel& c : mChannels) {
        // The call stands before "|| changed" so that each channel is synced even after an earlier
        // one reported a change.
        if (c.image && c.mapper)
            changed = syncChannel(c) || changed;
    }
    return changed;
}

// Renders immediately, so compositeImage() shows the edit when the slot returns. The mappers are
// synced first because the view may have moved since the last paint, and the flag is cleared so
// that the paint requested here can reuse the result.
void MultiImageZoomViewWidget::transformEdited()
{
    syncChannels();
    renderComposite();
    mCompositeDirty = false;
    viewport()->update();
}

// An edit for a channel without an image is dropped, not remembered; setChannelImage later builds
// a fresh transform.
void MultiImageZoomViewWidget::on_transformLowFracChanged(EChannel channel, float fraction)
{
    Channel* c = validChannel(channel);
    if (!c || !c->mapper || !c->transform)
        return;
    c->transform->setLowFraction(fraction);
    transformEdited();
}

void MultiImageZoomViewWidget::on_transformHighFracChanged(EChannel channel, float fraction)
{
    Channel* c = validChannel(channel);
    if (!c || !c->mapper || !c->transform)
        return;
    c->transform->setHighFraction(fraction);
    transformEdited();
}

void MultiImageZoomViewWidget::on_transformInvertChanged(EChannel channel, bool invert)
{
    Channel* c = validChannel(channel);
    if (!c || !c->transform)
        return;
    c->transform->setInvert(invert);
    transformEdited();
}

void MultiImageZoomViewWidget::on_redTransformLowFracChanged(float f) { on_transformLowFracChanged(Red, f); }
void MultiImageZoomViewWidget::on_greenTransformLowFracChanged(float f) { on_transformLowFracChanged(Green, f); }
void MultiImageZoomViewWidget::on_blueTransformLowFracChanged(float f) { on_transformLowFracChanged(Blue, f); }
void MultiImageZoomViewWidget::on_redTransformHighFracChanged(float f) { on_transformHighFracChanged(Red, f); }
void MultiImageZoomViewWidget::on_greenTransformHighFracChanged(float f) { on_transformHighFracChanged(Green, f); }
void MultiImageZoomViewWidget::on_blueTransformHighFracChanged(float f) { on_transformHighFracChanged(Blue, f); }

void MultiImageZoomViewWidget::on_redTransformInvertChanged(bool invert)
{
    if (mChannels[Red].mapper)
        on_transformInvertChanged(Red, invert);
}

void MultiImageZoomViewWidget::on_greenTransformInvertChanged(bool invert)
{
    if (mChannels[Green].mapper)
        on_transformInvertChanged(Green, invert);
}

void MultiImageZoomViewWidget::on_blueTransformInvertChanged(bool invert)
{
    if (mChannels[Blue].mapper)
        on_transformInvertChanged(Blue, invert);
}
