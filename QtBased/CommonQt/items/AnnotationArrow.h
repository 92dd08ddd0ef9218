// An arrow annotation on a scene: a straight line from its tail to its head,
// with a filled head. Dragging a square at either end moves that end alone;
// dragging anywhere else moves the whole arrow. The release reports the new
// points, queued, to the document's annotation controller.
#pragma once

#include "document/AnnotationData.h"

#include <QColor>
#include <QGraphicsLineItem>
#include <QObject>
#include <QPolygonF>

class AnnotationArrow : public QObject, public QGraphicsLineItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum { Type = QGraphicsItem::UserType + 888 };
    // Side of the grab squares at the ends, scene units.
    static constexpr double kHandleSide = 35.0;

    explicit AnnotationArrow(const AnnotationData& data);
    ~AnnotationArrow() override;

    void setAnnotationData(const AnnotationData& data);
    AnnotationData annotationData() const;
    int annotationId() const { return mId; }

    // Both points in scene coordinates.
    void setScenePoints(const QPointF& tail, const QPointF& head);
    void setColor(const QColor& color);
    QColor color() const { return mColor; }
    double arrowSize() const { return mArrowSize; }
    // The head triangle: the head point and its two back corners, item coordinates.
    QPolygonF arrowHead() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

signals:
    void posnChanged(AnnotationData data);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void rebuildHead();
    QRectF handleAround(const QPointF& point) const;

    int mId = 0;
    double mArrowSize = 10.0;
    QColor mColor = Qt::red;
    QPointF mTailPoint;
    QPointF mHeadPoint;
    QPolygonF mArrowHead;
    bool mMoved = false;
    bool mDraggingEnd = false;
    // false the tail, true the head.
    bool mDraggedEnd = false;
};
