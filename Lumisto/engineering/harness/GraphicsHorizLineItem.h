// A horizontal line the user drags up and down: it keeps its x, so it can
// never be moved sideways, and shows the vertical resize cursor under the
// pointer. Its hit area reaches 5 units around the line.
#pragma once

#include <QGraphicsLineItem>
#include <QObject>
#include <QPointF>

class GraphicsHorizLineItem : public QObject, public QGraphicsLineItem
{
public:
    GraphicsHorizLineItem(const QPointF& first, const QPointF& second, QGraphicsItem* parent = nullptr);
    ~GraphicsHorizLineItem() override;

    QPainterPath shape() const override;
    QRectF boundingRect() const override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    QPointF mFirst;
    QPointF mSecond;
};
