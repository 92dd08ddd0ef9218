/*
 * Zooms and scrolls the lane's plot along x and turns mouse, wheel and arrow keys into changes of
 * that state. The zoom methods all go through setZoom, which clamps to limits that
 * updateZoomLimits derives from the viewport width and the sample count, so the limits must be
 * refreshed when either changes. The scroll position lives in the horizontal scroll bar, whose
 * signals are passed on as localViewChanged and viewChanged. Press, move and release share the
 * state of one gesture at a time, a pan or a rubber band.
 */
#include "results/LPView.h"

#include "results/LPScene.h"
#include "settings/FKSettings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

LPView::LPView(bool snapshot, QWidget* parent) : QGraphicsView(parent), mSnapshot(snapshot)
{
    setFrameShape(QFrame::NoFrame);
    // Outside snapshots the bar stays visible even with nothing to scroll, so that zooming does
    // not show or hide it and change the viewport's height.
    setHorizontalScrollBarPolicy(snapshot ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setRenderHint(QPainter::SmoothPixmapTransform, snapshot);
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    viewport()->setCursor(Qt::CrossCursor);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &LPView::sliderValueChanged);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &LPView::sliderRangeChanged);
}

LPView::~LPView()
{
    double z = 1.0;
    double fraction = 0.0;
    // The transform and the scroll bar belong to the base class, which is still whole at this
    // point.
    viewState(z, fraction);
    FKSettings().setLaneProfileLastView(static_cast<float>(z), static_cast<float>(fraction));
}

int LPView::sampleCount() const
{
    // The cast gives null without a scene or with one of another class; both count as 0 samples.
    const auto* profile = qobject_cast<const LPScene*>(scene());
    return profile ? profile->sampleCount() : 0;
}

void LPView::setSnapshotMode(bool on)
{
    mSnapshot = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setRenderHint(QPainter::SmoothPixmapTransform, on);
}

// With 1000 samples in 800 pixels the minimum is 0.8 and the maximum 800 / (999 * 0.05), about 16.
// Only the limits move here; the current zoom stays until the next setZoom. Without samples the
// old limits stay.
void LPView::updateZoomLimits()
{
    const int n = sampleCount();
    if (n <= 0)
        return;
    const double width = viewport()->width();
    mMinimumZoom = width / n;
    // A one-sample trace has nothing to zoom into.
    mMaximumZoom = n > 1 ? width / ((n - 1) * 0.05) : mMinimumZoom;
    // std::clamp in setZoom needs a lower limit that is not above the upper one.
    mMaximumZoom = std::max(mMaximumZoom, mMinimumZoom);
}

void LPView::setZoom(double zoom)
{
    const double z = std::clamp(zoom, mMinimumZoom, mMaximumZoom);
    const QTransform t = transform();
    setTransform(QTransform(z, t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()));
    emit zoomChanged();
    updateCursorPosition();
}

void LPView::zoomIn(double step)
{
    setZoom(zoom() * (1.0 + step));
    emit localViewChanged();
}

void LPView::zoomOut(double step)
{
    setZoom(zoom() / (1.0 + step));
    emit localViewChanged();
}

void LPView::resetZoom()
{
    setZoom(mMinimumZoom);
    emit localViewChanged();
}

void LPView::zoomToRange(double x1, double x2)
{
    const int n = sampleCount();
    if (x2 <= x1 || n <= 0)
        return;
    // This also changes the bar's range, so it comes before the bar is read.
    setZoom(viewport()->width() / (x2 - x1));
    QScrollBar* bar = horizontalScrollBar();
    // Roughly the visible part, which the bar's maximum leaves out. For 100 to 300 of 1000 samples
    // and a maximum of 3200, share is 640 and the value (3200 + 704) * 0.1, cut to 390.
    const double share = bar->maximum() * ((x2 - x1) / n);
    bar->setValue(static_cast<int>((bar->maximum() + share * 1.1) * (x1 / n)));
}

void LPView::viewState(double& z, double& fraction) const
{
    z = zoom();
    const QScrollBar* bar = horizontalScrollBar();
    const int range = bar->maximum() - bar->minimum();
    // With nothing to scroll this is 1.0, which restoreViewState takes as the whole trace.
    fraction = range > 0 ? double(bar->value()) / range : 1.0;
}

void LPView::restoreViewState(double z, double fraction)
{
    if (fraction == 1.0) {
        setZoom(mMinimumZoom);
        emit localViewChanged();
    } else {
        setZoom(z);
    }
    // The fraction applies to the range at the new zoom, so the bar moves only after setZoom.
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(static_cast<int>(std::lround((bar->maximum() - bar->minimum()) * fraction)));
}

// Square roots spread out the low zooms: between limits 1 and 16 a zoom of 4 gives (2 - 1) / (4 -
// 1), a third, where a linear scale gives a fifth. Equal limits give 0.
double LPView::zoomFraction() const
{
    const double z = zoom();
    if (z < mMinimumZoom)
        return 0.0;
    const double span = std::sqrt(mMaximumZoom) - std::sqrt(mMinimumZoom);
    return span > 0.0 ? (std::sqrt(z) - std::sqrt(mMinimumZoom)) / span : 0.0;
}

// The trace can move under a mouse at rest, so zooming and scrolling call this to report the scene
// point again. A last position outside the viewport, as after a resize, is not reported.
void LPView::updateCursorPosition()
{
    if (!mMouseInside || !viewport()->rect().contains(mMousePos))
        return;
    emit cursorPositionChanged(mapToScene(mMousePos));
    emit zoomChanged();
}

void LPView::sliderValueChanged(int)
{
    emit localViewChanged();
    updateCursorPosition();
}

void LPView::sliderRangeChanged(int, int)
{
    emit viewChanged();
}

void LPView::mousePressEvent(QMouseEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (alt && event->buttons() == Qt::RightButton && !mRubberBand && !mPanning) {
        mPanning = true;
        mLastPan = event->pos();
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    const bool zoomButton = event->button() == Qt::RightButton ||
                            (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier));
    if (zoomButton && !mPanning && !mRubberBand && scene()) {
        const QRect mapped = mapFromScene(sceneRect()).boundingRect();
        if (mapped.adjusted(0, 0, 1, 1).contains(event->pos())) {
            mRubberOrigin = event->pos();
            // The starting width of 4 is below what mouseReleaseEvent takes as a range, so a plain
            // click does not zoom in.
            mRubberRect = QRect(event->pos().x(), mapped.top(), 4, mapped.height());
            mRubberMoved = false;
            mRubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
            mRubberBand->setGeometry(mRubberRect);
            mRubberBand->show();
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void LPView::mouseMoveEvent(QMouseEvent* event)
{
    mMousePos = event->pos();
    mMouseInside = true;
    if (mPanning) {
        // With Alt let go the pan pauses; a button release ends it.
        if ((event->modifiers() & Qt::AltModifier) && (event->buttons() & Qt::RightButton)) {
            viewport()->setCursor(Qt::ClosedHandCursor);
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() - (event->pos().x() - mLastPan.x()));
            mLastPan = event->pos();
        }
        event->accept();
        updateCursorPosition();
        return;
    }
    if (mRubberBand) {
        const int left = std::min(mRubberOrigin.x(), event->pos().x());
        const int right = std::max(mRubberOrigin.x(), event->pos().x());
        mRubberRect.setLeft(left);
        mRubberRect.setRight(right);
        mRubberBand->setGeometry(mRubberRect);
        if (mRubberRect.width() > 5 && mRubberRect.height() > 5)
            mRubberMoved = true;
        event->accept();
        updateCursorPosition();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    updateCursorPosition();
}

void LPView::mouseReleaseEvent(QMouseEvent* event)
{
    if (mPanning) {
        mPanning = false;
        viewport()->setCursor(Qt::CrossCursor);
        event->accept();
        return;
    }
    if (mRubberBand) {
        const QRect r = mRubberRect;
        const bool moved = mRubberMoved;
        delete mRubberBand;
        mRubberBand = nullptr;
        mRubberRect = QRect();
        // A band over 5 pixels wide zooms to its range, a click shows the whole trace, and a band
        // drawn wide but pulled back narrow changes nothing, because mRubberMoved stays set.
        if (r.width() > 5)
            zoomToRange(mapToScene(QPoint(r.left(), 0)).x(), mapToScene(QPoint(r.right(), 0)).x());
        else if (!moved)
            resetZoom();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void LPView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        const int steps = mWheelNotches.add(delta.y(), event->phase());
        if (steps == 0) {
            event->accept();
            return;
        }
        const double x = std::trunc(mapToScene(event->position().toPoint()).x());
        const double width = std::trunc(sceneRect().width());
        // Where the mouse is along the trace, kept after the zoom. A fraction
        // of exactly 1 means "the whole trace" to restoreViewState, so the far
        // end stays just short of it.
        const double r = width > 0.0 ? std::clamp(x / width, 0.0, std::nextafter(1.0, 0.0)) : 0.0;
        if (steps < 0) {
            zoomOut(kWheelStep * -steps);
        } else {
            // A step past the maximum is dropped whole, not cut to the limit: at 15 with a maximum
            // of 16, one notch would give 17.25 and does nothing.
            if (zoom() * (1.0 + kWheelStep * steps) > mMaximumZoom) {
                event->accept();
                return;
            }
            zoomIn(kWheelStep * steps);
        }
        // Scrolls to the mouse's share of the trace. In 800 pixels with a scene 1000 wide, one
        // notch takes 0.8 to 0.92 and the bar's range to 120; for x = 250 the bar goes to 30, and
        // 250 * 0.92 - 30 keeps that point at pixel 200.
        restoreViewState(zoom(), r);
    } else if (delta.x() != 0) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta.x());
    }
    event->accept();
    updateCursorPosition();
}

void LPView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        QScrollBar* bar = horizontalScrollBar();
        // One percent of the range, but at least a pixel: 3200 gives 32, while 40 would round to 0
        // and the keys would do nothing.
        const int step = std::max(1, static_cast<int>(std::lround((bar->maximum() - bar->minimum()) * 0.01)));
        bar->setValue(bar->value() + (event->key() == Qt::Key_Left ? -step : step));
        event->accept();
        updateCursorPosition();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void LPView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Sent before the limits are taken; viewChanged follows them, so its listeners find limits
    // that fit the new width.
    emit viewResized();
    updateZoomLimits();
    emit viewChanged();
}

void LPView::leaveEvent(QEvent* event)
{
    // Cleared so that later zooming or scrolling does not report the old position again.
    mMouseInside = false;
    emit cursorPositionChanged(QPointF(-1.0, -1.0));
    QGraphicsView::leaveEvent(event);
}
