// The graphics view of the lane profile. The scene is as high as the viewport
// and the view zooms only horizontally, between showing the whole trace and
// showing 5% of it. Zoom comes from the controller's buttons, the wheel and a
// rubber band (right button, or Meta with the left); Alt with the right button
// pans; the arrow keys scroll. It reports the scene point under the mouse.
#pragma once

#include "views/WheelNotches.h"

#include <QGraphicsView>
#include <QPoint>
#include <QPointF>
#include <QRect>

class QRubberBand;

class LPView : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr double kInitialMaximumZoom = 35.0;
    static constexpr double kInitialMinimumZoom = 1.5;
    static constexpr double kWheelStep = 0.15;

    explicit LPView(bool snapshot, QWidget* parent = nullptr);
    ~LPView() override;

    void setZoom(double zoom);
    void zoomIn(double step);
    void zoomOut(double step);
    void resetZoom();
    void zoomToRange(double x1, double x2);
    void updateZoomLimits();
    void viewState(double& zoom, double& fraction) const;
    void restoreViewState(double zoom, double fraction);
    double zoomFraction() const;
    void updateCursorPosition();
    void setSnapshotMode(bool on);

    double zoom() const { return transform().m11(); }
    double minimumZoom() const { return mMinimumZoom; }
    double maximumZoom() const { return mMaximumZoom; }
    bool isPanning() const { return mPanning; }
    QRubberBand* rubberBand() const { return mRubberBand; }

signals:
    void viewChanged();
    void zoomChanged();
    void cursorPositionChanged(QPointF point);
    void viewResized();
    void localViewChanged();

public slots:
    void sliderValueChanged(int value);
    void sliderRangeChanged(int minimum, int maximum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int sampleCount() const;

    QPoint mLastPan;
    bool mPanning = false;
    QRubberBand* mRubberBand = nullptr;
    QPoint mRubberOrigin;
    QRect mRubberRect;
    bool mRubberMoved = false;
    double mMaximumZoom = kInitialMaximumZoom;
    double mMinimumZoom = kInitialMinimumZoom;
    bool mSnapshot;
    // Where the mouse was last seen over the viewport; the zoom and scroll
    // reports re-read the scene point under it.
    QPoint mMousePos;
    bool mMouseInside = false;
    WheelNotches mWheelNotches;
};
