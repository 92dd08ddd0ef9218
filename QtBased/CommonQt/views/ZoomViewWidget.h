// The base of every image view: a graphics view over its own scene, whose
// coordinates are image pixels, so the document's scene items lie on the image
// at any zoom. The view zooms with the wheel and a rubber band, pans with Alt
// and the right button, steps with Alt and the arrow keys, offers every input
// event to its mouse tools first and lets them paint over everything.
// Subclasses paint the image itself in drawBackground and answer hasImage.
#pragma once

#include "views/GraphicsScene.h"
#include "views/ImageViewHandlerStack.h"
#include "views/WheelNotches.h"

#include <QGraphicsView>
#include <QPoint>
#include <QRect>

#include <memory>

class ImageViewHandler;
class QRubberBand;

class ZoomViewWidget : public QGraphicsView
{
    Q_OBJECT

public:
    // Directions of scrollStep.
    enum EScrollDirection { ScrollLeft = 0, ScrollRight = 1, ScrollUp = 2, ScrollDown = 3 };
    static constexpr double kZoomStep = 0.15;

    explicit ZoomViewWidget(QWidget* parent = nullptr);
    ~ZoomViewWidget() override;

    GraphicsScene* graphicsScene() const { return mScene.get(); }

    // The image rectangle in scene coordinates: scene rectangle and zoom limits follow it.
    void setImageRect(const QRect& rect);
    QRect imageRect() const { return mScene->imageRect; }
    void computeZoomLimits();
    double currentZoom() const;
    double maxZoom() const { return mMaxZoom; }
    double minZoom() const { return mMinZoom; }
    double fitZoom() const { return mFitZoom; }
    // Fits a rectangle of viewport pixels into the view.
    void zoomToRect(const QRect& viewportRect);
    // The image pixels on screen.
    QRect visibleImageRect() const;

    // Mouse tools.
    void addHandler(ImageViewHandler* handler);
    bool removeHandler(int id);
    ImageViewHandler* handler(int id) const;
    bool editAction(int code);
    const ImageViewHandlerStack& handlers() const { return mHandlers; }

    bool isPanning() const { return mPanning; }
    bool hasRubberBand() const { return mRubberBand != nullptr; }

    virtual void scrollStep(int direction, double fraction);
    virtual void centerOnPoint(const QPointF& scenePoint, bool notify);
    virtual void scrollBy(int dx, int dy);
    virtual void beginPan(QMouseEvent* event);
    virtual void continuePan(QMouseEvent* event);
    virtual void endPan(QMouseEvent* event);
    virtual void beginRubberBand(QMouseEvent* event);
    virtual bool continueRubberBand(QMouseEvent* event);
    virtual void endRubberBand(QMouseEvent* event);
    // Refused (nothing changes, nothing is emitted) outside the zoom limits.
    virtual void setZoom(double zoom);
    virtual bool hasImage() const = 0;

    // While set, the wheel does nothing and no rubber band starts.
    bool zoomLocked = false;

signals:
    void viewChanged();
    void zoomChanged(double zoom);
    void selectionChanged(int selectedCount);
    // The pointer in image pixels, also outside the image.
    void mouseMoved(float x, float y);

public slots:
    void zoomTo(double zoom);
    void zoomIn(double factor);
    void zoomIn();
    void zoomOut(double factor);
    void zoomOut();
    void fitInWindow();
    void panTo(const QPointF& scenePoint);
    void importedWheelEvent(QWheelEvent* event);
    void sliderValueChanged(int action);
    void sceneSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QPointF viewCentre() const;

    std::unique_ptr<GraphicsScene> mScene;
    QPoint mLastPan;
    bool mPanning = false;
    QRubberBand* mRubberBand = nullptr;
    QPoint mBandOrigin;
    QRect mBandRect;
    bool mBandGrown = false;
    double mMaxZoom = 10.0;
    double mMinZoom = 0.1;
    double mFitZoom = 1.0;
    ImageViewHandlerStack mHandlers;
    WheelNotches mWheelNotches;
};
