// A rectangle on an image view that the user moves and resizes by its edges and
// corners, with an optional label in its middle. After every resize its
// rectangle starts at (0, 0) and its position carries its place in the scene.
// The crop rectangle and the overview's visible-region marker build on it.
#pragma once

#include "views/GraphicsItemHelper.h"

#include <QGraphicsRectItem>
#include <QObject>
#include <QRectF>
#include <QString>

class QGraphicsScene;

class GraphicsRectItem : public QObject, public QGraphicsRectItem, public GraphicsItemHelper
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 893 };
    // Handle codes of the hit test; 8 is never produced.
    enum EHandle {
        Left = 0,
        Top = 1,
        Right = 2,
        Bottom = 3,
        TopRight = 4,
        TopLeft = 5,
        BottomLeft = 6,
        BottomRight = 7,
        Inside = 9,
        Outside = 10
    };
    static constexpr float kHandlePixels = 5.0f;

    GraphicsRectItem(qreal width, qreal height, QGraphicsItem* parent = nullptr, QGraphicsScene* scene = nullptr);
    ~GraphicsRectItem() override;

    void setLabel(const QString& text);
    QString label() const { return mLabel; }
    QRectF labelRect() const { return mLabelRect; }
    bool isResizing() const { return mResizing; }
    int activeHandle() const { return mActiveHandle; }
    float handleSize() const { return mHandleSize; }

    // The handle under a scene point.
    int hitTest(const QPointF& scenePoint) const;

    // 1 when the painter at most translates, else the geometric mean of its two axis scales.
    static qreal painterScale(const QTransform& transform);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

signals:
    void itemDoubleClicked(GraphicsRectItem* item);

protected:
    // Paints the label in the middle and records where it went.
    virtual void paintLabel(QPainter* painter, const QStyleOptionGraphicsItem* option);

    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    // The image rectangle as real units, when the item is on a GraphicsScene.
    bool imageBounds(QRectF& bounds) const;

    bool mResizing = false;
    int mActiveHandle = Outside;
    float mHandleSize = kHandlePixels;
    QString mLabel;
    QRectF mLabelRect;

private:
    void updateCursor(const QPointF& scenePoint);
    void applyEmptySizeRule();
};
