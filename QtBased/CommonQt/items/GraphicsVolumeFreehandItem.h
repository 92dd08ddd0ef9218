// A freehand volume on a scene: moved by dragging its inside; a stroke that
// starts on the outline and leaves and rejoins it replaces the outline between
// the two places where it touched. The volume tool draws new outlines with the
// same strokes: the first loop the stroke closes becomes the outline.
//
// Outline and stroke are chains of pixel corners (scene points with whole
// coordinates), four-connected, as the native outlines are.
#pragma once

#include "items/GraphicsVolumeItem.h"

#include "volumes/Path.h"
#include "volumes/VolumeMask.h"

#include <QPainterPath>
#include <QPoint>

#include <memory>

class GraphicsVolumeFreehandItem : public GraphicsVolumeItem
{
public:
    enum { Type = QGraphicsItem::UserType + 898 };

    GraphicsVolumeFreehandItem(const OstrelNative::Volume& volume, const ColorSettings& colors, bool showLabel,
                               QGraphicsItem* parent = nullptr);
    ~GraphicsVolumeFreehandItem() override;

    OstrelNative::Volume currentVolume(bool includeMove) const override;
    QPointF centre() const override;
    int handleAt(const QPointF& scenePoint) const override;

    // Extends the stroke to the scene point (kept on the image); false when
    // the point is the last one again.
    bool addStrokePoint(const QPointF& scenePoint);
    // Ends a drawing stroke: an open stroke is closed back to its start and
    // becomes the outline. False when no outline comes of it.
    bool finishStroke();

    bool hasOutline() const { return !mNoOutline; }
    OstrelNative::Lasso outlineLasso() const;
    QPainterPath outlineShape() const { return mOutlineShape; }
    QPainterPath strokeShape() const { return mStrokeShape; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    OstrelNative::Path& stroke();
    void rebuildShapes();

    bool mNoOutline = true;
    OstrelNative::Path mOutlinePath;
    // Made on the first stroke: most items are never reshaped.
    std::unique_ptr<OstrelNative::Path> mStrokePath;
    QPainterPath mOutlineShape;
    QPainterPath mStrokeShape;
    QPainterPath mCombinedShape;
    uint16_t mLastOutlineHit = OstrelNative::Path::None;
    QPoint mLastPoint{-1, -1};
    std::unique_ptr<OstrelNative::VolumeMask> mMask;
};
