// The small picture of the hood imaging page: the largest area the imager can
// image as a dark grey rectangle and, centred inside it, the area the protocol
// will image as a white rectangle with a red outline. A new width makes the
// inner rectangle grow or shrink to it in a short animation.
#pragma once

#include <QWidget>

class QTimeLine;

class GelSizeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GelSizeWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~GelSizeWidget() override;

    // Largest area in centimetres; the owning page repaints after setting them.
    float largestWidth = -1.0f;
    float largestHeight = -1.0f;

    // Animates from the width drawn now to the new width (cm); aspect is width
    // divided by height of the imaged area.
    void setGelSize(float width, float aspect);

    float aspect() const { return mAspect; }
    QTimeLine* timeLine() const { return mTimeLine; }
    // The drawn outer and inner rectangles at the current frame; empty while
    // there is no largest area.
    QRect outerRect() const;
    QRect innerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimeLine* mTimeLine = nullptr;
    float mAspect = 1.0f;
};
