// The crop tool's rectangle: a resizable rectangle that labels itself with its
// size in pixels and, through the image's physical size, in millimetres.
#pragma once

#include "views/GraphicsRectItem.h"

#include <QStringList>

class ScanImage;

class CropGraphicsRectItem : public GraphicsRectItem
{
    Q_OBJECT

public:
    CropGraphicsRectItem(ScanImage* image, qreal width, qreal height, QGraphicsItem* parent = nullptr,
                         QGraphicsScene* scene = nullptr);
    ~CropGraphicsRectItem() override;

    // The two label lines for the current rectangle.
    QStringList labelLines() const;
    // The label's point size for a painter scale.
    static int labelPointSize(qreal scale);

protected:
    void paintLabel(QPainter* painter, const QStyleOptionGraphicsItem* option) override;

private:
    ScanImage* mImage;
};
