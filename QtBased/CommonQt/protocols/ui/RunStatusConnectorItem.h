// The arrow between two buttons of the run status chain.
#pragma once

#include <QGraphicsPolygonItem>

class RunStatusConnectorItem : public QGraphicsPolygonItem
{
public:
    RunStatusConnectorItem(qreal width, qreal height, QGraphicsItem* parent = nullptr);
    ~RunStatusConnectorItem() override;
};
