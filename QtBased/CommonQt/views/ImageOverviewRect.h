// The overview's marker of the master view's visible part: a movable red
// rectangle kept inside the image. While it is dragged every new position
// pans the master view; while locked it ignores the mouse.
#pragma once

#include "views/GraphicsRectItem.h"

class ImageOverviewHandler;

class ImageOverviewRect : public GraphicsRectItem
{
    Q_OBJECT

public:
    ImageOverviewRect(qreal width, qreal height, ImageOverviewHandler* handler);

    ImageOverviewHandler* handler = nullptr;
    bool dragging = false;
    bool locked = false;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};
