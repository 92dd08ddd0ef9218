// A colour bar: the image's value range from left to right, drawn through a
// copy of a display transform and a colormap, with two markers at the low and
// high cut. Dragging a marker proposes a new cut fraction by signal; the bar's
// own copy follows at once. A read-only bar has no markers and only reports
// presses (the colormap dialog uses it as a clickable preview).
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace OstrelNative {
class ImageColormap;
class ImageTransform;
}

class DistributionColormapWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DistributionColormapWidget(QWidget* parent = nullptr, bool readOnly = false);
    ~DistributionColormapWidget() override;

    // Copies; the bar never marks saturated values.
    void setTransform(const OstrelNative::ImageTransform* transform);
    void setColormap(const OstrelNative::ImageColormap* colormap);
    const OstrelNative::ImageTransform* transform() const { return mTransform.get(); }
    const OstrelNative::ImageColormap* colormap() const { return mColormap.get(); }
    // These change the copy without a repaint.
    void setLowFraction(float fraction);
    void setHighFraction(float fraction);
    void setInvert(bool invert);
    void clear();

    bool isReadOnly() const { return mReadOnly; }
    // The columns of the last paint: the last column whose value lies below the cut.
    int lowMarkerX() const { return mLowMarkerX; }
    int highMarkerX() const { return mHighMarkerX; }

    // The value shown at the right end (the image's maximum value).
    uint16_t maxValue = 0;

    QSize sizeHint() const override { return QSize(200, 10); }
    QSize minimumSizeHint() const override { return QSize(100, 5); }

signals:
    void transformLowFracChanged(float fraction);
    void transformHighFracChanged(float fraction);
    void clicked();

public slots:
    void on_transformLowFracChanged(float fraction);
    void on_transformHighFracChanged(float fraction);
    void on_transformInvertChanged(bool invert);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawMarker(QPainter& painter, int x);

    std::unique_ptr<OstrelNative::ImageTransform> mTransform;
    std::unique_ptr<OstrelNative::ImageColormap> mColormap;
    bool mReadOnly;
    int mLowMarkerX = 0;
    int mHighMarkerX = 0;
    bool mDragLow = false;
    float mDragStartFraction = 0.0f;
    int mDragStartX = 0;
};
