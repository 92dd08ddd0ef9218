/*
 * Paints a bar of the colours that the image values get, with two markers for the low and high cut
 * that the user can drag. The widget works on its own copies of the transform and colormap, so the
 * caller's objects are never changed; without either copy the bar is white. paintEvent works out
 * where the markers stand, and mousePressEvent uses those positions to pick one. mouseMoveEvent
 * emits the new fraction, and the widget's own slot puts it into the copy and repaints. The plain
 * setters do not ask for a repaint, whereas the slots and clear do.
 */
#include "views/DistributionColormapWidget.h"

#include "image/ImageColormap.h"
#include "image/ImageTransform.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

uint16_t roundedValue(double v)
{
    const double r = std::round(v); // half away from zero
    // Limited before the cast, because converting a double outside the 16-bit range is undefined:
    // -3 gives 0 and 70000 gives 65535.
    return static_cast<uint16_t>(std::min(65535.0, std::max(0.0, r)));
}

} // namespace

DistributionColormapWidget::DistributionColormapWidget(QWidget* parent, bool readOnly)
    : QWidget(parent), mReadOnly(readOnly)
{
    setContentsMargins(1, 1, 1, 1);
    if (!mReadOnly) {
        // A dragged marker follows the mouse before anybody answers.
        connect(this, &DistributionColormapWidget::transformLowFracChanged, this,
                &DistributionColormapWidget::on_transformLowFracChanged);
        connect(this, &DistributionColormapWidget::transformHighFracChanged, this,
                &DistributionColormapWidget::on_transformHighFracChanged);
    }
}

DistributionColormapWidget::~DistributionColormapWidget() = default;

void DistributionColormapWidget::setTransform(const OstrelNative::ImageTransform* transform)
{
    mTransform.reset();
    if (!transform)
        return;
    mTransform = std::make_unique<OstrelNative::ImageTransform>(*transform);
    // Switched off in the copy alone, so that the bar shows the plain colours. The table is
    // brought up to date after this change.
    mTransform->setHighlightSaturated(false);
    mTransform->updateTable();
}

void DistributionColormapWidget::setColormap(const OstrelNative::ImageColormap* colormap)
{
    mColormap.reset();
    if (colormap)
        mColormap = std::make_unique<OstrelNative::ImageColormap>(*colormap);
}

void DistributionColormapWidget::setLowFraction(float fraction)
{
    if (mTransform)
        mTransform->setLowFraction(fraction);
}

void DistributionColormapWidget::setHighFraction(float fraction)
{
    if (mTransform)
        mTransform->setHighFraction(fraction);
}

void DistributionColormapWidget::setInvert(bool invert)
{
    if (mTransform)
        mTransform->setInvert(invert);
}

void DistributionColormapWidget::clear()
{
    mTransform.reset();
    mColormap.reset();
    update();
}

void DistributionColormapWidget::on_transformLowFracChanged(float fraction)
{
    setLowFraction(fraction);
    update();
}

void DistributionColormapWidget::on_transformHighFracChanged(float fraction)
{
    setHighFraction(fraction);
    update();
}

void DistributionColormapWidget::on_transformInvertChanged(bool invert)
{
    if (!mTransform)
        return;
    mTransform->setInvert(invert);
    update();
}

void DistributionColormapWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!mTransform || !mColormap) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const int w = width() - 1;
    const double transformMax = mTransform->maxValue();
    const uint16_t lowCut = roundedValue(mTransform->lowFraction() * transformMax);
    const uint16_t highCut = roundedValue(mTransform->highFraction() * transformMax);
    mLowMarkerX = 0;
    mHighMarkerX = 0;
    for (int i = 0; i <= w; ++i) {
        // Column 0 stands for value 0 and the last column for maxValue. A bar one pixel wide has w
        // = 0 and must not divide by it.
        const uint16_t value = w > 0 ? roundedValue(static_cast<double>(i) * maxValue / w) : 0;
        // Ends at the last column whose value lies below the cut. If the columns step by 10 and
        // the cut is 250, that is column 24 with 240. When no column is below, the marker stays at
        // 0.
        if (value < lowCut)
            mLowMarkerX = i;
        if (value < highCut)
            mHighMarkerX = i;
        const int level = mTransform->displayValue(value);
        painter.setPen(QColor(mColormap->red(level), mColormap->green(level), mColormap->blue(level)));
        painter.drawLine(i, 1, i, height() - 2);
    }
    if (!mReadOnly) {
        drawMarker(painter, mLowMarkerX);
        drawMarker(painter, mHighMarkerX);
    }
}

void DistributionColormapWidget::drawMarker(QPainter& painter, int x)
{
    // Saved and restored so that the smoothing, pen and brush set here do not reach later drawing.
    painter.save();
    const int h = height() - 1;
    QPainterPath outline;
    // A bar 8 pixels wide around x, from the bottom edge up to a point that touches the top at x
    // itself.
    outline.moveTo(x - 4, h);
    outline.lineTo(x + 4, h);
    outline.lineTo(x + 4, 4);
    outline.lineTo(x, 0);
    outline.lineTo(x - 4, 4);
    outline.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient gradient(x - 4, 0, x + 4, 0);
    const QPalette palette = QApplication::palette();
    gradient.setColorAt(0.0, palette.color(QPalette::Active, QPalette::Light));
    gradient.setColorAt(1.0, palette.color(QPalette::Active, QPalette::Dark));
    painter.setBrush(gradient);
    painter.drawPath(outline);
    painter.restore();
}

void DistributionColormapWidget::mousePressEvent(QMouseEvent* event)
{
    // Sent even for a read-only or empty bar, so a click can still select it; the ignored event
    // then goes on to the parent widget.
    emit clicked();
    if (!mTransform || mReadOnly) {
        event->ignore();
        return;
    }
    const int x = event->pos().x();
    // Equally near: the high marker, so that markers on top of each other can
    // still be pulled apart to the right.
    mDragLow = std::abs(x - mLowMarkerX) < std::abs(x - mHighMarkerX);
    // The drag is measured from the fraction and position at the press, so a marker grabbed off
    // its centre does not jump to the mouse.
    mDragStartFraction = mDragLow ? mTransform->lowFraction() : mTransform->highFraction();
    mDragStartX = x;
    event->accept();
}

void DistributionColormapWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A marker follows a drag with any button, as the press takes any button.
    if (!mTransform || mReadOnly || event->buttons() == Qt::NoButton) {
        event->ignore();
        return;
    }
    const int span = std::max(1, width() - 1);
    // With a span of 200, a start at 0.25 and a move of 50 pixels to the right, this gives 0.5.
    // Working from the start each time keeps rounding errors from adding up.
    float fraction = mDragStartFraction + static_cast<float>(event->pos().x() - mDragStartX) / static_cast<float>(span);
    fraction = std::min(1.0f, std::max(0.0f, fraction));
    // Shows the cut as an image value: 0.5 of a maximum of 1000 reads 500.
    QToolTip::showText(event->globalPos(),
                       QString::asprintf("%d", static_cast<int>(std::round(mTransform->maxValue() * fraction))), this);
    if (mDragLow)
        emit transformLowFracChanged(fraction);
    else
        emit transformHighFracChanged(fraction);
    event->accept();
}

void DistributionColormapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mTransform || mReadOnly) {
        event->ignore();
        return;
    }
    // No drag state needs clearing, as the next press sets all of it again.
    event->accept();
}
