/*
 * Draws a strip of three labels and a pointer whose left edge is the current frame of a time line,
 * so the animation needs no position variable of its own. setPosition gives the time line a new
 * frame range, each frame change asks for a repaint, and paintEvent reads the frame back through
 * pointerX.
 */
#include "protocols/ui/FilterPositionWidget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QTimeLine>

namespace {
constexpr int kPointerWidth = 10;
constexpr int kStripTop = 15;
}

FilterPositionWidget::FilterPositionWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setFixedSize(220, 33);
    mTimeLine = new QTimeLine(333, this);
    mTimeLine->setCurveShape(QTimeLine::EaseInOutCurve);
    mTimeLine->setFrameRange(0, 0);
    connect(mTimeLine, &QTimeLine::frameChanged, this, QOverload<>::of(&QWidget::update));
}

FilterPositionWidget::~FilterPositionWidget() = default;

QFont FilterPositionWidget::stripFont()
{
    QFont font(QStringLiteral("Arial"), 8);
    font.setBold(true);
    return font;
}

int FilterPositionWidget::labelWidth() const
{
    return QFontMetrics(stripFont()).boundingRect(tr("Filter X")).width();
}

int FilterPositionWidget::targetX(int position) const
{
    // In the 220 pixel strip, with labels 40 pixels wide, the pointer rests at 20, 105 and 190.
    const int tw = labelWidth();
    switch (position) {
    case 0:
        return tw / 2;
    case 1:
        return width() / 2 - kPointerWidth / 2;
    case 2:
        return width() - tw / 2 - kPointerWidth;
    default:
        return 0;
    }
}

int FilterPositionWidget::pointerX() const
{
    return mTimeLine->currentFrame();
}

void FilterPositionWidget::setPosition(int position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    // The frame is read before the range changes, because the time line works it out from the
    // range. A move that interrupts another thus goes on from where the pointer is drawn. start
    // does nothing on a running time line, hence the stop.
    const int start = mTimeLine->currentFrame();
    mTimeLine->stop();
    mTimeLine->setFrameRange(start, targetX(position));
    mTimeLine->start();
}

void FilterPositionWidget::paintEvent(QPaintEvent*)
{
    // Nothing is drawn until a first position has been set.
    if (mPosition == -1)
        return;
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    painter.drawRect(0, kStripTop, width() - 1, height() - 1 - kStripTop);

    const QFont font = stripFont();
    const QFontMetrics metrics(font);
    const int tw = labelWidth();
    const int baseline = (metrics.boundingRect(tr("Filter X")).height() - 1) + 16;
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(5, baseline, tr("No Filter"));
    painter.drawText(width() / 2 - tw / 2, baseline, tr("Filter 1"));
    painter.drawText(width() - tw - 5, baseline, tr("Filter 2"));

    const int f = pointerX();
    // A bar 10 pixels wide whose lower end narrows from y = 10 to a tip that touches the strip's
    // top edge.
    const QPolygon pointer({QPoint(f, 0), QPoint(f + kPointerWidth, 0), QPoint(f + kPointerWidth, 10),
                            QPoint(f + kPointerWidth / 2, kStripTop), QPoint(f, 10)});
    painter.setBrush(Qt::black);
    painter.drawPolygon(pointer);
}
