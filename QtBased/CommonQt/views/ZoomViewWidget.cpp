/*
 * Feeds each mouse, wheel and key event to the tool stack first; what the tools leave goes on to
 * the toolkit's view and then to panning, the rubber band, zooming or stepping. Zoom is the
 * horizontal scale of the view's transform rather than a field of its own, and setZoom guards it
 * with limits that depend on both viewport and image size, so these are recomputed when either
 * changes. Pan and rubber band are gestures whose state lasts from press through move to release.
 * Listeners follow changes of zoom and position through zoomChanged and viewChanged.
 */
#include "views/ZoomViewWidget.h"

#include "views/ImageViewHandler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// A rubber band counts as a zoom gesture only beyond this size, in screen pixels.
constexpr int kBandThreshold = 5;
// Share of the whole image's width or height that one Alt and arrow step moves.
constexpr double kStepFraction = 0.2;
} // namespace

ZoomViewWidget::ZoomViewWidget(QWidget* parent)
    : QGraphicsView(parent), mScene(std::make_unique<GraphicsScene>())
{
    setScene(mScene.get());
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // Bars that are always present keep the viewport the same size at every zoom; the zoom limits
    // are computed from that size.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMinimumSize(10, 10);
    // Moves without a button reach the tools and the pointer read-out.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // No item of the image takes a drop, yet the toolkit's scene would take
    // the drag and then refuse it: a file dropped on the image goes to the
    // window around it, which opens it as any drop.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // actionTriggered reports the user's actions on a bar and not setValue, so code that moves a
    // bar itself must emit viewChanged, as continuePan does.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &ZoomViewWidget::sliderValueChanged);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &ZoomViewWidget::sliderValueChanged);
    connect(mScene.get(), &QGraphicsScene::selectionChanged, this, &ZoomViewWidget::sceneSelectionChanged);
}

ZoomViewWidget::~ZoomViewWidget()
{
    // The band is created without a parent, so no widget deletes it.
    delete mRubberBand;
    mRubberBand = nullptr;
    // Tools first: they may still look at the scene while they go.
    mHandlers.clear();
    // Destroying the scene can change its selection, and sceneSelectionChanged would then reach
    // through mScene while it is being reset.
    disconnect(mScene.get(), nullptr, this, nullptr);
    setScene(nullptr);
    mScene.reset();
}

// Leaves the current zoom as it is, even if it falls outside the new limits, and emits nothing.
void ZoomViewWidget::setImageRect(const QRect& rect)
{
    mScene->imageRect = rect;
    setSceneRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()));
    computeZoomLimits();
}

void ZoomViewWidget::computeZoomLimits()
{
    const double vw = viewport()->width();
    const double vh = viewport()->height();
    const double iw = mScene->imageRect.width();
    const double ih = mScene->imageRect.height();
    // An empty image or viewport has no limits of its own; the last ones stay.
    if (iw <= 0.0 || ih <= 0.0 || vw <= 0.0 || vh <= 0.0)
        return;
    // The side that fills up first decides, less a margin of 2 pixels at each edge, as fitInView
    // leaves. A viewport of 804 x 604 and an image of 1600 x 1000 give 0.75 > 0.625, so the width
    // decides: 800 / 1600 = 0.5.
    mFitZoom = vh / vw > ih / iw ? (vw - 4.0) / iw : (vh - 4.0) / ih;
    // At the upper limit the viewport's shorter side spans two image pixels; at the lower one the
    // image's shorter side spans two screen pixels. With the sizes above these are 302 and 0.002.
    mMaxZoom = 0.5 * std::min(vw, vh);
    mMinZoom = 2.0 / std::min(iw, ih);
}

double ZoomViewWidget::currentZoom() const
{
    return transform().m11();
}

void ZoomViewWidget::setZoom(double zoom)
{
    // Written as a negated range test so that NaN is refused too.
    if (!(zoom >= mMinZoom && zoom <= mMaxZoom))
        return;
    const QTransform t = transform();
    setTransform(QTransform(zoom, t.m12(), t.m13(), t.m21(), zoom, t.m23(), t.m31(), t.m32(), t.m33()));
    emit zoomChanged(zoom);
    emit viewChanged();
}

void ZoomViewWidget::zoomTo(double zoom)
{
    setZoom(zoom);
}

void ZoomViewWidget::zoomIn(double factor)
{
    setZoom((1.0 + factor) * currentZoom());
}

void ZoomViewWidget::zoomIn()
{
    zoomIn(kZoomStep);
}

// Divides by the factor zoomIn multiplies with, so equal steps cancel: 1.0 to 1.15 and back to
// 1.0. A step that would pass a limit is refused whole, not shortened to the limit.
void ZoomViewWidget::zoomOut(double factor)
{
    setZoom(currentZoom() / (1.0 + factor));
}

void ZoomViewWidget::zoomOut()
{
    zoomOut(kZoomStep);
}

// Goes through fitInView and not setZoom, so the zoom limits are not applied and both signals must
// be emitted here.
void ZoomViewWidget::fitInWindow()
{
    fitInView(QRectF(mScene->imageRect), Qt::KeepAspectRatio);
    emit zoomChanged(currentZoom());
    emit viewChanged();
}

// Applies no limits either; endRubberBand compares the result with the maximum before calling it.
void ZoomViewWidget::zoomToRect(const QRect& viewportRect)
{
    fitInView(mapToScene(viewportRect).boundingRect(), Qt::KeepAspectRatio);
    emit zoomChanged(currentZoom());
    emit viewChanged();
}

QRect ZoomViewWidget::visibleImageRect() const
{
    const QRect viewportRect(0, 0, viewport()->width() - 1, viewport()->height() - 1);
    // The intersection is empty when no part of the image is in view.
    return mapToScene(viewportRect).boundingRect().toRect() & mScene->imageRect;
}

// Emits no viewChanged, unlike the other ways of moving the view; a caller that needs the signal
// uses centerOnPoint with notify set.
void ZoomViewWidget::panTo(const QPointF& scenePoint)
{
    centerOnPoint(scenePoint, false);
}

QPointF ZoomViewWidget::viewCentre() const
{
    return mapToScene(viewport()->rect().center());
}

void ZoomViewWidget::scrollStep(int direction, double fraction)
{
    QPointF centre = viewCentre();
    // The step is a share of the image, not of the visible part: 0.2 of a 1000 pixel wide image is
    // 200 image pixels at any zoom.
    const double dx = fraction * mScene->imageRect.width();
    const double dy = fraction * mScene->imageRect.height();
    switch (direction) {
    case ScrollLeft:
        centre.rx() -= dx;
        break;
    case ScrollRight:
        centre.rx() += dx;
        break;
    case ScrollUp:
        centre.ry() -= dy;
        break;
    case ScrollDown:
        centre.ry() += dy;
        break;
    default:
        return;
    }
    centerOn(centre);
    emit viewChanged();
}

void ZoomViewWidget::centerOnPoint(const QPointF& scenePoint, bool notify)
{
    centerOn(scenePoint);
    if (notify)
        emit viewChanged();
}

void ZoomViewWidget::scrollBy(int dx, int dy)
{
    const QTransform t = transform();
    const QPointF centre = viewCentre();
    // Screen pixels become image pixels by dividing by the scale. The centre moves against the
    // shift so that the picture moves with it: dx = 30 at zoom 2 moves the centre 15 image pixels
    // left and the picture 30 screen pixels right.
    const float x = static_cast<float>(centre.x()) - static_cast<float>(dx) / static_cast<float>(t.m11());
    const float y = static_cast<float>(centre.y()) - static_cast<float>(dy) / static_cast<float>(t.m22());
    centerOn(QPointF(x, y));
    emit viewChanged();
}

// ---------------------------------------------------------------- mouse tools

void ZoomViewWidget::addHandler(ImageViewHandler* handler)
{
    mHandlers.add(handler);
    viewport()->update();
}

bool ZoomViewWidget::removeHandler(int id)
{
    const bool removed = mHandlers.remove(id);
    if (removed)
        viewport()->update();
    return removed;
}

ImageViewHandler* ZoomViewWidget::handler(int id) const
{
    return mHandlers.find(id);
}

bool ZoomViewWidget::editAction(int code)
{
    return mHandlers.editAction(code);
}

// ---------------------------------------------------------------- pan and rubber band

void ZoomViewWidget::beginPan(QMouseEvent* event)
{
    mLastPan = event->pos();
    mPanning = true;
    viewport()->setCursor(Qt::OpenHandCursor);
}

void ZoomViewWidget::continuePan(QMouseEvent* event)
{
    if (!mPanning)
        return;
    viewport()->setCursor(Qt::ClosedHandCursor);
    // The bars count in screen pixels, so the mouse movement applies directly: 10 pixels to the
    // right lowers the value by 10 and the image follows the pointer. Each move is measured from
    // the previous one, hence the update of mLastPan below.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + mLastPan.x() - event->pos().x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + mLastPan.y() - event->pos().y());
    mLastPan = event->pos();
    emit viewChanged();
}

void ZoomViewWidget::endPan(QMouseEvent*)
{
    if (!mPanning)
        return;
    mPanning = false;
    viewport()->unsetCursor();
}

void ZoomViewWidget::beginRubberBand(QMouseEvent* event)
{
    if (zoomLocked || mRubberBand)
        return;
    const QPointF scenePoint = mapToScene(event->pos());
    const QPoint pixel(static_cast<int>(std::lround(scenePoint.x())), static_cast<int>(std::lround(scenePoint.y())));
    // A band can start only on the image, though it may be dragged beyond it.
    if (!mScene->imageRect.contains(pixel))
        return;
    // Without a parent the band is a top-level window, so its origin and geometry are in global
    // screen coordinates until endRubberBand maps them back to the viewport.
    mRubberBand = new QRubberBand(QRubberBand::Rectangle);
    mBandOrigin = event->globalPos();
    // Stays empty if the mouse never moves, which lets endRubberBand recognise a plain click.
    mBandRect = QRect();
    mRubberBand->setGeometry(QRect(mBandOrigin, mBandOrigin + QPoint(kBandThreshold - 1, kBandThreshold - 1)));
    mBandGrown = false;
    mRubberBand->show();
}

bool ZoomViewWidget::continueRubberBand(QMouseEvent* event)
{
    if (!mRubberBand)
        return false;
    mBandRect = QRect(mBandOrigin, event->globalPos()).normalized();
    mRubberBand->setGeometry(mBandRect);
    if (mBandRect.width() > kBandThreshold && mBandRect.height() > kBandThreshold) {
        // Remembered for the rest of the gesture, even if the band shrinks again.
        mBandGrown = true;
        return true;
    }
    return false;
}

void ZoomViewWidget::endRubberBand(QMouseEvent*)
{
    if (!mRubberBand)
        return;
    if (mBandRect.width() > kBandThreshold && mBandRect.height() > kBandThreshold) {
        const QRect viewportRect(viewport()->mapFromGlobal(mBandRect.topLeft()),
                                 viewport()->mapFromGlobal(mBandRect.bottomRight()));
        const QRectF sceneRect = mapToScene(viewportRect).boundingRect();
        const double vw = viewport()->width();
        const double vh = viewport()->height();
        // Both ratios must stay below the maximum. With a viewport of 800 x 600 and a maximum of
        // 300, a band over 4 x 4 image pixels gives 200 and 150 and is fitted; one over 2 x 2
        // gives 400 and takes the maximum instead.
        if (vw / sceneRect.width() < mMaxZoom && vh / sceneRect.height() < mMaxZoom)
            zoomToRect(viewportRect);
        else
            setZoom(mMaxZoom);
    } else if (!mBandGrown) {
        // A click, or a drag that never outgrew the threshold, fits the whole image. A band that
        // was drawn large and then pulled back small does nothing, which is how the user cancels
        // it.
        fitInWindow();
    }
    delete mRubberBand;
    mRubberBand = nullptr;
}

// ---------------------------------------------------------------- events

void ZoomViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (mHandlers.mousePressEvent(event))
        return;
    // Cleared before the scene gets the press, so that a flag found set afterwards belongs to this
    // press; no pan or band then starts.
    mScene->pressTaken = false;
    QGraphicsView::mousePressEvent(event);
    if (mScene->pressTaken) {
        mScene->pressTaken = false;
        return;
    }
    if (!hasImage())
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    // Alt is tested first because the right button alone would also match the rubber band below.
    if ((modifiers & Qt::AltModifier) && buttons == Qt::RightButton)
        beginPan(event);
    else if (((modifiers & Qt::MetaModifier) && (buttons & Qt::LeftButton)) || buttons == Qt::RightButton)
        beginRubberBand(event);
}

void ZoomViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!mHandlers.mouseMoveEvent(event)) {
        QGraphicsView::mouseMoveEvent(event);
        if (hasImage()) {
            const Qt::KeyboardModifiers modifiers = event->modifiers();
            const Qt::MouseButtons buttons = event->buttons();
            // If Alt is let go during a pan the image stops following; the call below then finds
            // no band and returns.
            if (mPanning && (modifiers & Qt::AltModifier) && buttons == Qt::RightButton)
                continuePan(event);
            else if (((modifiers & Qt::MetaModifier) && (buttons & Qt::LeftButton)) || (buttons & Qt::RightButton))
                continueRubberBand(event);
        }
    }
    // The pointer position is reported even when a tool has taken the move.
    const QPointF scenePoint = mapToScene(event->pos());
    emit mouseMoved(static_cast<float>(scenePoint.x()), static_cast<float>(scenePoint.y()));
}

void ZoomViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (mHandlers.mouseReleaseEvent(event))
        return;
    QGraphicsView::mouseReleaseEvent(event);
    if (!hasImage())
        return;
    // The release of any button ends the gesture in progress; modifiers are not looked at.
    if (mPanning)
        endPan(event);
    else if (mRubberBand)
        endRubberBand(event);
}

void ZoomViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (mHandlers.mouseDoubleClickEvent(event))
        return;
    QGraphicsView::mouseDoubleClickEvent(event);
}

void ZoomViewWidget::importedWheelEvent(QWheelEvent* event)
{
    wheelEvent(event);
}

void ZoomViewWidget::wheelEvent(QWheelEvent* event)
{
    if (zoomLocked) {
        // Accepted so that a locked view does not pass the wheel on to its parent to scroll.
        event->accept();
        return;
    }
    if (mHandlers.wheelEvent(event))
        return;
    if (!hasImage())
        return;
    setFocus(Qt::MouseFocusReason);
    const QPoint delta = event->angleDelta();
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    if (mPanning || mRubberBand || horizontal) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // Notches of one event add up instead of compounding: two give a factor of 1.30, not 1.15
    // squared. An unfinished notch gives 0, which sets the same zoom again.
    const int steps = mWheelNotches.add(delta.y(), event->phase());
    if (steps >= 0)
        zoomIn(steps * kZoomStep);
    else
        zoomOut(-steps * kZoomStep);
    event->accept();
    emit viewChanged();
}

void ZoomViewWidget::keyPressEvent(QKeyEvent* event)
{
    if (mHandlers.keyPressEvent(event))
        return;
    QGraphicsView::keyPressEvent(event);
    // The toolkit's own key handling has already run; a key it left unaccepted goes no further
    // here.
    if (!event->isAccepted() || !hasImage() || !(event->modifiers() & Qt::AltModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Left:
        scrollStep(ScrollLeft, kStepFraction);
        break;
    case Qt::Key_Right:
        scrollStep(ScrollRight, kStepFraction);
        break;
    case Qt::Key_Up:
        scrollStep(ScrollUp, kStepFraction);
        break;
    case Qt::Key_Down:
        scrollStep(ScrollDown, kStepFraction);
        break;
    default:
        break;
    }
}

void ZoomViewWidget::enterEvent(QEvent* event)
{
    mHandlers.enterEvent(event);
    QGraphicsView::enterEvent(event);
}

void ZoomViewWidget::leaveEvent(QEvent* event)
{
    mHandlers.leaveEvent(event);
    QGraphicsView::leaveEvent(event);
}

void ZoomViewWidget::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    computeZoomLimits();
    // An invalid old size marks the first resize, when the image is fitted; later ones keep the
    // zoom. The limits must be computed before this, since they supply mFitZoom and setZoom checks
    // against them.
    if (!event->oldSize().isValid())
        setZoom(mFitZoom);
    emit zoomChanged(currentZoom());
    emit viewChanged();
}

void ZoomViewWidget::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawForeground(painter, rect);
    painter->save();
    // Tools paint in viewport pixels, so their lines keep their width at any zoom, while the rect
    // passed to them is still in scene coordinates.
    painter->resetTransform();
    mHandlers.paint(painter, rect);
    painter->restore();
}

void ZoomViewWidget::sliderValueChanged(int action)
{
    // The range leaves out SliderNoAction, which moves nothing.
    if (action >= QAbstractSlider::SliderSingleStepAdd && action <= QAbstractSlider::SliderMove)
        emit viewChanged();
}

void ZoomViewWidget::sceneSelectionChanged()
{
    emit selectionChanged(mScene->selectedItems().size());
}
