// A rectangle volume on a scene: moved by dragging its inside, resized by a
// corner (the opposite corner stays), turned about its centre by a corner with
// Shift held. The anchor is the corner with the greatest y; the angle turns the
// rectangle counter-clockwise on screen about it.
#pragma once

#include "items/GraphicsVolumeItem.h"

#include <QPainterPath>
#include <QPoint>
#include <QSize>

#include <array>

class GraphicsVolumeRectItem : public GraphicsVolumeItem
{
public:
    enum { Type = QGraphicsItem::UserType + 896 };

    GraphicsVolumeRectItem(const OstrelNative::Volume& volume, const ColorSettings& colors, bool showLabel,
                           QGraphicsItem* parent = nullptr);
    ~GraphicsVolumeRectItem() override;

    OstrelNative::Volume currentVolume(bool includeMove) const override;
    QPointF centre() const override;
    int handleAt(const QPointF& scenePoint) const override;
    bool isRotated() const override { return mAngle != 0.0; }
    bool canRotate() const override { return true; }

    // For the volume tool's preview.
    void setGeometry(const QPoint& anchor, const QSize& size, bool rotating);

    QPoint anchorPos() const { return mAnchorPos; }
    QSize rectSize() const { return mSize; }
    double angle() const { return mAngle; }
    QPainterPath outline() const { return mOutline; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void rebuild();
    void startResize(int handle);
    void startRotation(const QPointF& itemPoint);
    void resizeStep(const QPointF& itemPoint);
    void rotateStep(const QPointF& itemPoint);
    // False when the press geometry had to come back.
    bool validate(bool angleChanged);
    void restorePressGeometry();
    QRectF grownOutlineRect() const;

    QPoint mAnchorPos;
    QSize mSize;
    double mAngle = 0.0;
    std::array<QPoint, 4> mCorners;
    QPainterPath mOutline;
    QRectF mOutlineRect;
    double mPressAngle = 0.0;
    QPoint mPressPos;
    QSize mPressSize{-1, -1};
    QPointF mRotationCentre;
    double mPointerAngle = 0.0;
    // The unrounded angle of a rotation, summed from the press angle, so that
    // slow turns add up instead of rounding away step by step.
    double mTurnedAngle = 0.0;
    double mDiagonalAngle = 0.0;
    double mHalfDiagonal = 0.0;
    QPoint mResizeAnchor;
    double mHandleSize = 5.0;
};
