/*
 * Draws one button and animates its size with a time line. runStateChanged is the entry point: it
 * stores the two states, starts or stops the pulse and asks for a repaint. While the pulse runs,
 * each frame resizes the rectangle through setFrame, and timeLineFinished reverses the direction
 * for the next half. paint derives its colours from the stored states each time, so no colour has
 * to be kept up to date.
 */
#include "protocols/ui/RunStatusButtonItem.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTimeLine>

namespace {
const QColor kSwitchedOffGrey(160, 160, 164);
}

RunStatusButtonItem::RunStatusButtonItem(const QRect& baseRect, const QString& name, bool switchedOff, bool pulse,
                                         QGraphicsItem* parent)
    : QGraphicsRectItem(parent), mBaseRect(baseRect), mName(name), mSwitchedOff(switchedOff), mPulse(pulse)
{
    setRect(QRectF(mBaseRect.x(), mBaseRect.y(), mBaseRect.width(), mBaseRect.height()));
    // The item paints its own outline; without a pen its bounds are its box.
    setPen(Qt::NoPen);
    mTimeLine = new QTimeLine(1000, this);
    mTimeLine->setDuration(100);
    mTimeLine->setFrameRange(0, 100);
    mTimeLine->setEasingCurve(QEasingCurve::InOutQuad);
    connect(mTimeLine, &QTimeLine::frameChanged, this, &RunStatusButtonItem::setFrame);
    connect(mTimeLine, &QTimeLine::finished, this, &RunStatusButtonItem::timeLineFinished);
}

RunStatusButtonItem::~RunStatusButtonItem() = default;

bool RunStatusButtonItem::isPulsing() const
{
    return mTimeLine->state() == QTimeLine::Running;
}

// Frames 0 to 100 widen the box by 0 to 5 pixels on each side: frame 100 makes a 60 by 30 button
// 70 by 40. The size is worked out from mBaseRect, not from the current rectangle, so repeated
// pulses do not add up.
void RunStatusButtonItem::setFrame(int frame)
{
    const qreal d = frame * 5.0 / 100.0;
    const QRectF base(mBaseRect.x(), mBaseRect.y(), mBaseRect.width(), mBaseRect.height());
    setRect(base.adjusted(-d, -d, d, d));
}

void RunStatusButtonItem::timeLineFinished()
{
    if (mRunState != StateRunning)
        return;
    // Each run of the time line is half a beat. start() begins at the end that fits the direction,
    // so the button grows from frame 0 to 100 and then shrinks back; at 500 ms each way a beat
    // lasts a second.
    mTimeLine->toggleDirection();
    mTimeLine->start();
}

void RunStatusButtonItem::runStateChanged(EStateState runState, EStateDisplayState displayState, bool waiting)
{
    mRunState = runState;
    mDisplayState = displayState;
    mTimeLine->stop();
    if (runState == StateRunning && mPulse && !waiting) {
        mTimeLine->setDuration(500);
        mTimeLine->setCurrentTime(0);
        mTimeLine->start();
    } else {
        mTimeLine->setDuration(100);
        mTimeLine->setCurrentTime(0);
        // The time line reports a frame only when it changes, so the base size is restored
        // directly.
        setFrame(0);
    }
    // A new state may change only the colours, which would not cause a repaint by itself.
    update();
}

// Later tests override earlier ones: an error is red in every run state, and a current state that
// has not run yet takes the yellow of a running one.
QPair<QColor, QColor> RunStatusButtonItem::fillColors() const
{
    QPair<QColor, QColor> colors;
    const QPalette palette = QApplication::palette();
    if (mRunState == StateNotRun || mSwitchedOff)
        colors = {palette.color(QPalette::Light), palette.color(QPalette::Dark)};
    else if (mRunState == StateRunning)
        colors = {QColor(250, 235, 151), QColor(228, 201, 50)};
    else
        colors = {QColor(170, 194, 147), QColor(124, 182, 66)};
    if (mDisplayState == DisplayCurrent && mRunState == StateNotRun)
        colors = {QColor(250, 235, 151), QColor(228, 201, 50)};
    if (mDisplayState == DisplayError)
        colors = {QColor(255, 62, 62), QColor(169, 10, 10)};
    return colors;
}

QColor RunStatusButtonItem::outlineColor() const
{
    return mSwitchedOff ? kSwitchedOffGrey : QColor(Qt::black);
}

void RunStatusButtonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath path;
    // The outline runs counterclockwise from the top left; each 10 by 10 arc box gives a corner
    // radius of 5.
    path.moveTo(x + 5, y);
    path.arcTo(QRectF(x, y, 10, 10), 90, 90);
    path.lineTo(x, y + h - 5);
    path.arcTo(QRectF(x, y + h - 10, 10, 10), 180, 90);
    path.lineTo(x + w - 5, y + h);
    path.arcTo(QRectF(x + w - 10, y + h - 10, 10, 10), 270, 90);
    path.lineTo(x + w, y + 5);
    path.arcTo(QRectF(x + w - 10, y, 10, 10), 0, 90);
    path.closeSubpath();

    const QPair<QColor, QColor> colors = fillColors();
    QLinearGradient gradient(QPointF(x, y), QPointF(x, y + h));
    gradient.setColorAt(0, colors.first);
    gradient.setColorAt(1, colors.second);
    painter->setPen(QPen(outlineColor(), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(gradient);
    painter->drawPath(path);

    QFont font = painter->font();
    font.setPointSize(8);
    painter->setFont(font);
    painter->setPen(outlineColor());
    // Centred in the base box, so the name keeps its place while the outline pulses.
    painter->drawText(mBaseRect, Qt::AlignCenter, mName);
}
