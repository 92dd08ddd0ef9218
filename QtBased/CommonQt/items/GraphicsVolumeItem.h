// One volume of a document on one scene: the base of the rectangle, round and
// freehand volume items. The item keeps its own copy of the volume as the
// document last stored it and edits only its own geometry while the mouse
// moves; when a gesture is complete it reports the kind of edit, and the
// document's volume controller reads the item's current volume, records it
// and rebuilds the items. The report is delivered queued, because the
// controller deletes the item that sent it.
//
// Scene coordinates are image pixels; the native volume's coordinates are
// pixel corners, so corner (x, y) is scene point (x, y). Volume geometry is
// held in whole pixels.
#pragma once

#include "document/VolumeUndo.h"
#include "settings/ColorSettings.h"

#include "volumes/Volume.h"

#include <QAbstractGraphicsShapeItem>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QGraphicsScene;
class QStyleOptionGraphicsItem;

class GraphicsVolumeItem : public QObject, public QAbstractGraphicsShapeItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    // Where a point lies on the item.
    enum EHandle {
        RightEdge = 0,
        TopEdge = 1,
        LeftEdge = 2,
        BottomEdge = 3,
        TopRightCorner = 4,
        TopLeftCorner = 5,
        BottomLeftCorner = 6,
        BottomRightCorner = 7,
        Inside = 9,
        Outside = 10,
        OnOutline = 11
    };

    // The item data key under which the volume's id is kept.
    static constexpr int kIdKey = 0;
    static constexpr double kZValue = 7.0;

    GraphicsVolumeItem(const OstrelNative::Volume& volume, const ColorSettings& colors, bool showLabel,
                       QGraphicsItem* parent = nullptr);
    ~GraphicsVolumeItem() override;

    // A copy of the stored volume with the item's current geometry and its
    // statistics marked stale; with includeMove, the offset of a move not yet
    // recorded is added, in whole pixels.
    virtual OstrelNative::Volume currentVolume(bool includeMove) const = 0;
    virtual QPointF centre() const = 0;
    // The handle under a scene point.
    virtual int handleAt(const QPointF& scenePoint) const = 0;
    virtual bool isRotated() const { return false; }
    virtual bool canRotate() const { return false; }

    // The volume as the document stored it at the last rebuild.
    const OstrelNative::Volume& volume() const { return mVolume; }
    int volumeId() const { return mVolume.id(); }

    // Movable, selectable and editable alike.
    void setEditable(bool editable);
    bool isEditable() const { return mEditable; }
    // The edit switch alone, for the volume tool's previews.
    void setEditableOnly(bool editable) { mEditable = editable; }

    void setShowLabel(bool show);
    bool showLabel() const { return mShowLabel; }
    void setLabel(const QString& label);
    QString label() const { return mLabel; }
    QRectF labelRect() const { return mLabelRect; }
    void setColorSettings(const ColorSettings& colors);

    bool isResizing() const { return mResizing; }
    bool isMoving() const { return mMoving; }
    bool isRotating() const { return mRotating; }

signals:
    void itemDoubleClicked(GraphicsVolumeItem* item);
    void volumeModified(VolumeUndo::EVolumeCommand kind, QGraphicsScene* scene);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    bool gestureUnderWay() const { return mResizing || mMoving || mRotating; }
    void updateCursor(const QPointF& scenePoint, Qt::KeyboardModifiers modifiers);
    // The point kept inside the scene's image rectangle (edges included).
    QPointF clampedToImage(const QPointF& scenePoint) const;
    // Rounds the item's position to whole pixels and reports a move when it is not null.
    void commitMove(VolumeUndo::EVolumeCommand kind);
    // The position offset in whole pixels, halves away from zero.
    OstrelNative::IntPoint moveOffset() const;
    // True when the scene is an image view's scene whose image rectangle holds the pixels.
    bool imageHolds(const OstrelNative::PixelRect& pixels) const;

    static double levelOfDetail(const QPainter* painter);
    QPen outlinePen(const QStyleOptionGraphicsItem* option) const;
    void layoutLabel(int pointSize);
    void paintLabel(QPainter* painter, const QStyleOptionGraphicsItem* option);
    // The outline drawn white and then dashed during a gesture, solid otherwise.
    template <typename Draw>
    void paintOutline(QPainter* painter, const QPen& pen, bool dashed, Draw draw)
    {
        if (dashed) {
            QPen white(pen);
            white.setColor(Qt::white);
            painter->setPen(white);
            draw();
            QPen dash(pen);
            dash.setStyle(Qt::DashLine);
            painter->setPen(dash);
        } else {
            painter->setPen(pen);
        }
        draw();
    }

    OstrelNative::Volume mVolume;
    ColorSettings mColorSettings;
    bool mShowLabel;
    bool mEditable = false;
    bool mResizing = false;
    bool mMoving = false;
    bool mRotating = false;
    QString mLabel;
    QRectF mLabelRect;
    QPointF mHoverPos{-1.0, -1.0};
};
