/*
 * Draws two centred rectangles to one scale, the largest area and the gel area inside it. The
 * gel's width lives in the time line, whose frames are hundredths of a centimetre; setGelSize
 * moves it and each frame change repaints. innerRect takes its scale from outerRect, so both
 * follow a resize of the widget.
 */
#include "protocols/ui/GelSizeWidget.h"

#include <QPainter>
#include <QTimeLine>

GelSizeWidget::GelSizeWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setMinimumSize(60, 60);
    mTimeLine = new QTimeLine(333, this);
    mTimeLine->setCurveShape(QTimeLine::EaseInOutCurve);
    mTimeLine->setFrameRange(0, 0);
    connect(mTimeLine, &QTimeLine::frameChanged, this, QOverload<>::of(&QWidget::update));
}

GelSizeWidget::~GelSizeWidget() = default;

void GelSizeWidget::setGelSize(float width, float aspect)
{
    mAspect = aspect;
    // The current frame must be read before the new range is set, since it is derived from the
    // range. The aspect applies at once, while the width glides: 12.5 cm ends at frame 1250.
    const int start = mTimeLine->currentFrame();
    mTimeLine->stop();
    mTimeLine->setFrameRange(start, static_cast<int>(width * 100.0f));
    mTimeLine->start();
}

QRect GelSizeWidget::outerRect() const
{
    if (largestHeight <= 0.0f || largestWidth <= 0.0f)
        return QRect();
    const int w = width() - 1;
    const int h = height() - 1;
    int rw = 0;
    int rh = 0;
    // The longer side of the largest area fills the widget and the other follows in proportion. In
    // a widget of 101 x 101 pixels, 28 x 21 cm gives 100 x 75 pixels at (0, 12).
    if (largestHeight < largestWidth) {
        rw = w;
        rh = static_cast<int>(w * largestHeight / largestWidth);
    } else {
        rh = h;
        rw = static_cast<int>(h * largestWidth / largestHeight);
    }
    return QRect((w - rw) / 2, (h - rh) / 2, rw, rh);
}

QRect GelSizeWidget::innerRect() const
{
    const QRect outer = outerRect();
    if (outer.isNull() || mAspect <= 0.0f)
        return QRect();
    // In that same widget a gel 14 cm wide with aspect 4/3 is 10.5 cm high and comes out as 50 x
    // 37 pixels at (25, 31).
    const float g = mTimeLine->currentFrame() / 100.0f;
    const int iw = static_cast<int>(g * outer.width() / largestWidth);
    const int ih = static_cast<int>(outer.height() * (g / mAspect) / largestHeight);
    return QRect((width() - 1 - iw) / 2, (height() - 1 - ih) / 2, iw, ih);
}

void GelSizeWidget::paintEvent(QPaintEvent*)
{
    const QRect outer = outerRect();
    if (outer.isNull())
        return;
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::darkGray);
    painter.drawRect(outer);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::white);
    painter.drawRect(innerRect());
}
