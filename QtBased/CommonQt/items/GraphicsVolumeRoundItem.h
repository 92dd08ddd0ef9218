// A round volume on a scene: moved by dragging its inside, resized by dragging
// its rim. The centre is a pixel; the outline is the rasterised circle.
#pragma once

#include "items/GraphicsVolumeItem.h"

#include <QPoint>
#include <QPolygon>

class GraphicsVolumeRoundItem : public GraphicsVolumeItem
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 897 };

    GraphicsVolumeRoundItem(const OstrelNative::Volume& volume, const ColorSettings& colors, bool showLabel,
                            QGraphicsItem* parent = nullptr);
    ~GraphicsVolumeRoundItem() override;

    OstrelNative::Volume currentVolume(bool includeMove) const override;
    // The middle of the centre pixel.
    QPointF centre() const override;
    int handleAt(const QPointF& scenePoint) const override;

    // Refused (nothing changes) when the circle would leave the image.
    void setRadius(int radius);
    int radius() const { return mRadius; }
    QPoint centrePixel() const { return mCentre; }
    QPolygon outlinePolygon() const { return mOutlinePolygon; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPoint mCentre;
    int mRadius = 1;
    QPolygon mOutlinePolygon;
};
