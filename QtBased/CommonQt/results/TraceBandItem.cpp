/*
 * Draws one band over the lane trace and lets its limits be dragged with the mouse. The band's
 * edges are turned into trace indices, which serve directly as x coordinates; area, bounds, hit
 * shape and label position all derive from them. After a trace rebuild or a drag step the indices
 * must therefore be updated first, then the area, then the label. A press picks an edge, moves
 * change the band itself, and the release ends the drag and emits bandAdjusted.
 */
#include "results/TraceBandItem.h"

#include "results/LPController.h"
#include "results/LPScene.h"

#include "model/Band.h"
#include "model/Lane.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Width 0 makes a cosmetic pen in Qt: the line stays one pixel wide at any zoom.
constexpr double kPenWidth = 0.0;
// Below this many screen pixels an edge could no longer be grabbed.
constexpr double kMinimumGrabPixels = 8.0;

} // namespace

TraceBandItem::TraceBandItem(LPController* controller, LPScene* scene, OstrelNative::Lane* lane,
                             OstrelNative::Band* band, BandAttributes::EBandAttribute attribute,
                             const QRectF& laneStripRect, const QRectF& traceRect)
    : mController(controller), mScene(scene), mBand(band), mLane(lane), mLaneStripRect(laneStripRect),
      mTraceRect(traceRect), mAttribute(attribute)
{
    setAcceptHoverEvents(true);
    setCursor(Qt::CrossCursor);
    // A child item, so it is deleted with the band and positioned in the band's coordinates. It
    // has no text until onUpdateBandAttribute is called.
    mLabel = new QGraphicsTextItem(this);
    mLabel->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    mLabel->setFont(QFont(QStringLiteral("Arial"), 8));
    updateIndices();
    updateArea();
}

TraceBandItem::~TraceBandItem() = default;

double TraceBandItem::horizontalZoom() const
{
    return mController ? mController->viewTransform().m11() : 1.0;
}

// Up to zoom 5 the margin is 2 units. At zoom 10 the factor is 0.75, giving 1.5 units or 15
// pixels. At zoom 40 the factor reaches 0, and the minimum takes over with 8 / 40 = 0.2 units,
// which is 8 pixels; beyond that the factor is negative and only the minimum keeps the margin
// positive.
double TraceBandItem::grabMarginAt(double zoom)
{
    const double z = std::abs(zoom);
    const double k = z > 5.0 ? 1.0 - z * 0.025 : 1.0;
    double margin = 2.0 * k;
    if (z > 5.0)
        margin = std::max(margin, kMinimumGrabPixels / z);
    return margin;
}

double TraceBandItem::grabMargin() const
{
    return grabMarginAt(horizontalZoom());
}

bool TraceBandItem::isNearEdge(double x) const
{
    const double m = grabMargin();
    return std::abs(x - mTop) <= m || std::abs(x - mBottom) <= m;
}

void TraceBandItem::updateIndices()
{
    // Without a controller or a band the earlier indices stay as they are.
    if (!mController || !mBand)
        return;
    mTop = mController->bandEdgeIndex(*mBand, 0);
    mCentre = mController->bandEdgeIndex(*mBand, 1);
    mBottom = mController->bandEdgeIndex(*mBand, 2);
}

// Runs along the trace from top to bottom and back along the background. For indices 10 to 12 it
// visits the trace at 10, 11, 12 and then the background at 12, 11, 10. Both loops include the
// limits, so the area ends exactly on the edge lines. Without a scene the area becomes empty.
void TraceBandItem::updateArea()
{
    const double margin = mScene ? mScene->topMargin() : LPScene::kTopMargin;
    QPainterPath path;
    if (mScene) {
        path.moveTo(mTop, std::floor(mScene->backgroundY(mTop) + margin));
        for (int i = mTop; i <= mBottom; ++i)
            path.lineTo(i, std::floor(mScene->traceY(i) + margin));
        for (int j = mBottom; j >= mTop; --j)
            path.lineTo(j, std::floor(mScene->backgroundY(j) + margin));
        path.closeSubpath();
    }
    mArea = path;
}

void TraceBandItem::refreshGeometry()
{
    // Must come before the indices change, because boundingRect depends on them and the scene has
    // to learn of the old bounds first.
    prepareGeometryChange();
    mTraceRect.setHeight(mScene ? mScene->traceHeight() : mTraceRect.height());
    updateIndices();
    updateArea();
    placeLabel();
    update();
}

QRectF TraceBandItem::boundingRect() const
{
    // The 4 units on either side, plus half a unit for the pen, exceed the largest grab margin of
    // 2, so the hit shape stays within the bounds sideways. Limits 10 and 20 give x from 5.5 to
    // 24.5.
    const double half = std::max(kPenWidth, 1.0) / 2.0;
    QRectF r(QPointF(mTop - 4.0, 0.0), QPointF(mBottom + 4.0, mLaneStripRect.bottom()));
    r.adjust(-half, -half, half, half);
    r.setTop(pos().y());
    return r;
}

// Widened by the grab margin so that hovering or pressing just outside a limit still reaches this
// item.
QPainterPath TraceBandItem::shape() const
{
    const double m = grabMargin();
    QPainterPath path;
    path.addRect(QRectF(QPointF(mTop - m, 0.0), QPointF(mBottom + m, mLaneStripRect.bottom())));
    return path;
}

void TraceBandItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double margin = mScene ? mScene->topMargin() : LPScene::kTopMargin;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(127, 255, 127, 240));
    painter->drawPath(mArea);

    QPen pen(Qt::blue, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (mScene) {
        for (int x : {mTop, mBottom})
            painter->drawLine(QPointF(x, mScene->backgroundY(x) + margin), QPointF(x, mScene->traceY(x) + margin));
    }
    for (int x : {mTop, mBottom})
        painter->drawLine(QPointF(x, mLaneStripRect.top()), QPointF(x, mLaneStripRect.bottom()));
}

void TraceBandItem::onUpdateBandAttribute(BandAttributes::EBandAttribute attribute)
{
    mAttribute = attribute;
    const BandAttributes* shared = mScene ? mScene->bandAttributes() : nullptr;
    if (!mBand || !shared)
        return;
    const BandAttributes& attributes = *shared;
    mLabel->setPlainText(attributes.valueText(*mBand, attribute));
    QString tip;
    for (int i = 0; i < BandAttributes::kColumnCount; ++i) {
        const QString line = i + 1 < BandAttributes::kColumnCount ? QStringLiteral("%1:\t%2 %3\n")
                                                                   : QStringLiteral("%1:\t%2 %3");
        // The three-argument arg() replaces all markers in one pass, so a percent sign in a title
        // or value is not taken for a marker.
        tip += line.arg(attributes.shortTitle(i), attributes.valueText(*mBand, i), attributes.unit(i));
    }
    setToolTip(tip);
    // New text changes the label's width, which its centring depends on.
    placeLabel();
}

void TraceBandItem::onUpdateTextFromView()
{
    if (scene())
        placeLabel();
}

// Centres the label on the band's centre and rests its lower side on the trace. A text 40 pixels
// wide at zoom 2 covers 20 units, so a centre at 100 puts the left side at 90. A scale of 0 is
// replaced by 1 to keep the divisions defined.
QPointF TraceBandItem::labelPosition() const
{
    const double margin = mScene ? mScene->topMargin() : LPScene::kTopMargin;
    const QTransform t = mController ? mController->viewTransform() : QTransform();
    const double zx = t.m11() != 0.0 ? std::abs(t.m11()) : 1.0;
    const double zy = t.m22() != 0.0 ? std::abs(t.m22()) : 1.0;
    const QRectF text = mLabel->boundingRect();
    const double y = mScene ? mScene->traceY(mCentre) + margin : margin;
    // The label ignores the view's scaling: its size is in screen pixels.
    return QPointF(mCentre - text.width() / 2.0 / zx, y - text.height() / zy);
}

void TraceBandItem::placeLabel()
{
    QPointF p = labelPosition();
    const QTransform t = mController ? mController->viewTransform() : QTransform();
    const double zx = t.m11() != 0.0 ? std::abs(t.m11()) : 1.0;
    const double width = mLabel->boundingRect().width() / zx;
    // Keeps the label inside the trace: with the right end at 300 and a width of 20, an x of 290
    // becomes 280. The left limit is applied last, so a label wider than the trace starts at its
    // left end.
    if (p.x() + width > mTraceRect.right())
        p.setX(mTraceRect.right() - width);
    if (p.x() < mTraceRect.left())
        p.setX(mTraceRect.left());
    mLabel->setPos(p);
}

void TraceBandItem::updateCursorFor(double x)
{
    setCursor(isNearEdge(x) ? Qt::SizeHorCursor : Qt::CrossCursor);
}

void TraceBandItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    mHover = true;
    updateCursorFor(event->pos().x());
}

void TraceBandItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    updateCursorFor(event->pos().x());
}

void TraceBandItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    mHover = false;
    setCursor(Qt::CrossCursor);
}

void TraceBandItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const double x = event->pos().x();
    if (event->button() != Qt::LeftButton || !isNearEdge(x)) {
        // An ignored press goes on to the items below, and this item does not become the mouse
        // grabber for the moves that follow.
        event->ignore();
        return;
    }
    // The nearer edge wins. In a narrow band both can be within reach, and at equal distance the
    // top edge is taken.
    mEdge = std::abs(x - mBottom) < std::abs(x - mTop) ? BottomEdge : TopEdge;
    event->accept();
}

void TraceBandItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (mEdge == NoEdge || !mBand || !mLane)
        return;
    // The scene's x counts from the top of the lane, while the band is dragged in the lane's own
    // coordinates. A lane starting at 49.3 is rounded up to 50, so x = 30 becomes position 80.
    const double laneTop = std::ceil(mLane->topEnd().y);
    mBand->dragEdge(mEdge, OstrelNative::FloatPoint(0.0f, static_cast<float>(laneTop + event->scenePos().x())),
                    *mLane);
    prepareGeometryChange();
    updateIndices();
    updateArea();
    placeLabel();
    if (scene())
        scene()->update();
}

void TraceBandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event)
    if (mEdge == NoEdge)
        return;
    // Cleared before the signal, so receivers that ask for draggedEdge() no longer see a drag in
    // progress.
    mEdge = NoEdge;
    emit bandAdjusted();
}
