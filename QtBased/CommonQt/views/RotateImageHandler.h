// The free rotation tool: a red cross with an arrow head over the middle of the
// view that the user turns with the left button until its arms lie along what
// should become horizontal and vertical; the right-button menu rotates the
// image (by the opposite turn) or cancels. The tool box hears the choice
// through the two signals.
#pragma once

#include "views/ImageViewHandler.h"

#include <cstdint>

class QAction;
class QMenu;
class QPoint;

class RotateImageHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 102;

    RotateImageHandler();
    ~RotateImageHandler() override;

    // The turn to hand to the rotation command, in radians, 0 to 2 pi: the
    // clockwise turn of the cross.
    double angle() const;
    // The cross's own turn, counter-clockwise on the screen.
    double crossAngle() const { return mAngle; }
    // The text drawn over the view.
    QString angleText() const;
    int centerX() const { return mCenterX; }
    int centerY() const { return mCenterY; }
    // Arm length for a viewport.
    static int armLength(const QRect& viewportRect);

    void paint(QPainter* painter, const QRectF& exposed) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;

signals:
    void rotateCanceled(RotateImageHandler* handler);
    void rotateImage(RotateImageHandler* handler);

protected:
    virtual QAction* runMenu(QMenu& menu, const QPoint& globalPos);

private:
    bool onImageView() const;
    void normaliseAngle();

    int32_t mCenterX = 0;
    int32_t mCenterY = 0;
    int32_t mPressX = 0;
    int32_t mPressY = 0;
    double mAngle = 0.0;
    double mAngleAtPress = 0.0;
    bool mDragging = false;
};
