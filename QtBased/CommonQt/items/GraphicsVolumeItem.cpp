/*
 * Holds what the volume items share: the cursor over a handle, moves kept on the image, and the
 * label. The derived items supply centre(), handleAt() and currentVolume(), and the code here asks
 * them whenever it needs geometry. During a drag the move lives in the item's position alone;
 * itemChange() rounds and limits it, and commitMove() reports it at the end. The three gesture
 * flags are set by the derived mouse handlers and hold the hover cursor still while a gesture
 * runs.
 */
#include "items/GraphicsVolumeItem.h"

#include "views/GraphicsScene.h"

#include "model/Geometry.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

using OstrelNative::IntPoint;
using OstrelNative::PixelRect;
using OstrelNative::Volume;

namespace {

QCursor imageCursor(const char* path, int hotX, int hotY)
{
    return QCursor(QPixmap(QString::fromLatin1(path)), hotX, hotY);
}

QFont labelFont(int pointSize)
{
    QFont font(QStringLiteral("Helvetica"), pointSize);
    font.setBold(true);
    return font;
}

} // namespace

// The item starts fixed and unselectable; setEditable() opens it up. No label is laid out here, as
// that needs centre(), which is still pure virtual at this point.
GraphicsVolumeItem::GraphicsVolumeItem(const Volume& volume, const ColorSettings& colors, bool showLabel,
                                       QGraphicsItem* parent)
    : QObject(nullptr)
    , QAbstractGraphicsShapeItem(parent)
    , mVolume(volume)
    , mColorSettings(colors)
    , mShowLabel(showLabel)
{
    // One device pixel at every zoom, as outlines over an image should be.
    QPen thin;
    thin.setCosmetic(true);
    setPen(thin);
    // Qt reports position changes to itemChange() only with this flag; without it a volume could
    // be dragged off the image.
    setFlag(ItemSendsGeometryChanges, true);
    setFlag(ItemIsFocusable, true);
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setAcceptHoverEvents(true);
    setData(kIdKey, volume.id());
}

GraphicsVolumeItem::~GraphicsVolumeItem() = default;

void GraphicsVolumeItem::setEditable(bool editable)
{
    setFlag(ItemIsMovable, editable);
    setFlag(ItemIsSelectable, editable);
    mEditable = editable;
}

void GraphicsVolumeItem::setShowLabel(bool show)
{
    prepareGeometryChange();
    mShowLabel = show;
    update();
}

// Laid out at 10 points so that the bounds include the label before the first paint; paintLabel()
// then refits it to the zoom. An empty label leaves the old rectangle, which the derived bounds
// skip.
void GraphicsVolumeItem::setLabel(const QString& label)
{
    prepareGeometryChange();
    mLabel = label;
    if (!mLabel.isEmpty())
        layoutLabel(10);
    update();
}

void GraphicsVolumeItem::setColorSettings(const ColorSettings& colors)
{
    mColorSettings = colors;
    update();
}

// Hover and cursor ----------------------------------------------------------------

void GraphicsVolumeItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    QAbstractGraphicsShapeItem::hoverMoveEvent(event);
    // The focus makes the key handlers (Shift for rotation) work while hovering.
    setFocus(Qt::MouseFocusReason);
    // Kept for the key handlers, whose events carry no mouse position.
    mHoverPos = event->scenePos();
    if (!gestureUnderWay())
        updateCursor(mHoverPos, event->modifiers());
}

void GraphicsVolumeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QAbstractGraphicsShapeItem::hoverLeaveEvent(event);
    clearFocus();
    mHoverPos = QPointF(-1.0, -1.0);
    if (!gestureUnderWay())
        unsetCursor();
}

// The cursor follows handleAt(), so it announces what a press at that point would start.
void GraphicsVolumeItem::updateCursor(const QPointF& scenePoint, Qt::KeyboardModifiers modifiers)
{
    const int handle = handleAt(scenePoint);
    // An item can be movable with the edit switch off, since setEditableOnly() leaves the flags
    // alone. It then shows the move cursor and no handle cursors.
    if (!mEditable) {
        if ((flags() & ItemIsMovable) && handle == Inside)
            setCursor(Qt::SizeAllCursor);
        return;
    }
    const bool rotate = canRotate() && (modifiers & Qt::ShiftModifier);
    switch (handle) {
    case RightEdge:
    case LeftEdge:
        setCursor(Qt::SizeHorCursor);
        break;
    case TopEdge:
    case BottomEdge:
        setCursor(Qt::SizeVerCursor);
        break;
    case TopRightCorner:
    case BottomLeftCorner:
    case TopLeftCorner:
    case BottomRightCorner:
        // Rotation comes first, then the turned item's own cursor, because the diagonal arrows fit
        // only sides parallel to the axes.
        if (rotate)
            setCursor(imageCursor(":/commonQt/RotateCornerCursor.png", 15, 15));
        else if (isRotated())
            setCursor(imageCursor(":/commonQt/ResizeCornerCursor.png", 15, 15));
        else if (handle == TopRightCorner || handle == BottomLeftCorner)
            setCursor(Qt::SizeBDiagCursor);
        else
            setCursor(Qt::SizeFDiagCursor);
        break;
    case Inside:
        if (flags() & ItemIsMovable)
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        break;
    case OnOutline:
        setCursor(imageCursor(":/commonQt/FreehandVolCursor.png", 0, 31));
        break;
    default:
        break;
    }
}

void GraphicsVolumeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QAbstractGraphicsShapeItem::mouseDoubleClickEvent(event);
    emit itemDoubleClicked(this);
}

// Position -------------------------------------------------------------------------

QVariant GraphicsVolumeItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene());
    // Other changes, and scenes without an image rectangle, get the default handling.
    if (change != ItemPositionChange || !graphicsScene)
        return QAbstractGraphicsShapeItem::itemChange(change, value);

    // Moves keep the whole volume on the image.
    const QPointF proposed = value.toPointF();
    QPointF p(OstrelNative::roundToInt(proposed.x()), OstrelNative::roundToInt(proposed.y()));
    // Asked for without the move, because the proposed position is added below; the present offset
    // would otherwise count twice.
    const PixelRect b = currentVolume(false).boundingRect();
    const QRect image = graphicsScene->imageRect;
    if (image.isEmpty())
        return p;
    const double left = b.left + p.x();
    const double right = b.right + p.x();
    const double top = b.top + p.y();
    const double bottom = b.bottom + p.y();
    // Both rectangles name their last pixel as right and bottom. With an image of columns 0 to 99
    // and a volume of 10 to 19, a move by 85 would end at 104, so x becomes 80 and the volume
    // covers 90 to 99. For a volume wider than the image the left edge is tested first.
    if (left < image.left())
        p.setX(image.left() - b.left);
    else if (right > image.right())
        p.setX(image.right() - b.right);
    if (top < image.top())
        p.setY(image.top() - b.top);
    else if (bottom > image.bottom())
        p.setY(image.bottom() - b.bottom);
    return p;
}

QPointF GraphicsVolumeItem::clampedToImage(const QPointF& scenePoint) const
{
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene());
    if (!graphicsScene)
        return scenePoint;
    const QRectF image(graphicsScene->imageRect);
    if (image.contains(scenePoint))
        return scenePoint;
    // The far edge belongs to the range: an image 100 pixels wide allows x = 100, the corner
    // behind the last pixel.
    return QPointF(std::clamp(scenePoint.x(), image.left(), image.left() + image.width()),
                   std::clamp(scenePoint.y(), image.top(), image.top() + image.height()));
}

IntPoint GraphicsVolumeItem::moveOffset() const
{
    return IntPoint{OstrelNative::roundToInt(pos().x()), OstrelNative::roundToInt(pos().y())};
}

// The offset stays in the item's position, where currentVolume(true) picks it up. A click without
// a drag leaves it at zero and reports nothing.
void GraphicsVolumeItem::commitMove(VolumeUndo::EVolumeCommand kind)
{
    const IntPoint offset = moveOffset();
    setPos(offset.x, offset.y);
    if (std::fabs(pos().x()) > 1e-12 || std::fabs(pos().y()) > 1e-12)
        emit volumeModified(kind, scene());
}

bool GraphicsVolumeItem::imageHolds(const PixelRect& pixels) const
{
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene());
    // Without an image rectangle there is nothing to exceed, so the answer is true.
    if (!graphicsScene)
        return true;
    return graphicsScene->imageRect.contains(
        QRect(QPoint(pixels.left, pixels.top), QPoint(pixels.right, pixels.bottom)));
}

// Painting -----------------------------------------------------------------------

double GraphicsVolumeItem::levelOfDetail(const QPainter* painter)
{
    return QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
}

// Starts from the item's pen to keep its cosmetic width and changes the colour alone. A null
// option counts as not selected.
QPen GraphicsVolumeItem::outlinePen(const QStyleOptionGraphicsItem* option) const
{
    QPen p = pen();
    const bool selected = option && (option->state & QStyle::State_Selected);
    p.setColor(selected ? mColorSettings.selectedColor(ColorSettings::Volume)
                        : mColorSettings.defaultColor(ColorSettings::Volume));
    return p;
}

void GraphicsVolumeItem::layoutLabel(int pointSize)
{
    QString text = mLabel;
    // The star is measured with the text, which leaves room for paintLabel() to draw it at the
    // right end.
    if (mVolume.isReference())
        text += QLatin1Char('*');
    const QRect r = QFontMetrics(labelFont(pointSize)).boundingRect(text);
    const QPointF c = centre();
    const double w = r.width();
    const double h = r.height();
    // The bottom edge serves as the baseline, a third of the height below the centre. For a centre
    // of (50, 50) and a text of 30 by 12, the rectangle runs from (35, 42) to (65, 54).
    const QRectF rect(c.x() - w / 2.0, c.y() + h / 3.0 - h, w, h);
    // Called at each paint, so an unchanged rectangle must not announce a new geometry.
    if (rect == mLabelRect)
        return;
    // The label grows as the view zooms out; the bounds must follow it.
    prepareGeometryChange();
    mLabelRect = rect;
}

void GraphicsVolumeItem::paintLabel(QPainter* painter, const QStyleOptionGraphicsItem* option)
{
    if (!mShowLabel || mLabel.isEmpty())
        return;
    const double lod = levelOfDetail(painter);
    // Keeps the text about the same size on screen within limits: a scale of 0.5 gives 20 points,
    // 4 gives 2 and is raised to 8, 0.05 gives 200 and is cut to 100.
    const int size = std::clamp(int(10.0 / (lod > 0.0 ? lod : 1.0)), 8, 100);
    const QFont font = labelFont(size);
    layoutLabel(size);
    painter->setFont(font);
    painter->setPen(outlinePen(option));
    painter->drawText(mLabelRect.bottomLeft(), mLabel);
    if (mVolume.isReference()) {
        // A raised star closes the reference volume's label.
        const QRect star = QFontMetrics(font).boundingRect(QStringLiteral("*"));
        painter->drawText(QPointF(mLabelRect.x() + mLabelRect.width() - star.width(), mLabelRect.y() + star.height()),
                          QStringLiteral("*"));
    }
}
