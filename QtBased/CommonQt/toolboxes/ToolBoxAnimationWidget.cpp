/*
 * Slides the dock shut to a narrow strip and open again. hideDock() takes a picture of the dock
 * and starts the time line; each frame narrows the dock and repaints this widget, which draws the
 * picture meanwhile. onFinished() flips mCollapsed, and a click on the collapsed strip runs the
 * same way back with the kept picture.
 */
#include "toolboxes/ToolBoxAnimationWidget.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimeLine>

ToolBoxAnimationWidget::ToolBoxAnimationWidget(QWidget* dock, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mDock(dock)
{
    mTimeLine = new QTimeLine(500, this);
    mTimeLine->setCurveShape(QTimeLine::EaseInOutCurve);
    connect(mTimeLine, &QTimeLine::frameChanged, this, &ToolBoxAnimationWidget::onFrameChanged);
    connect(mTimeLine, &QTimeLine::finished, this, &ToolBoxAnimationWidget::onFinished);
    setToolTip(tr("Show Anlaysis Tool Box"));
}

ToolBoxAnimationWidget::~ToolBoxAnimationWidget() = default;

void ToolBoxAnimationWidget::showOuterPage(int index)
{
    // Does nothing unless the parent is a stacked widget.
    if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget()))
        stack->setCurrentIndex(index);
}

void ToolBoxAnimationWidget::hideDock()
{
    // A running slide or a collapsed dock is left alone; a new grab would replace the full-width
    // picture needed for opening.
    if (!mDock || mTimeLine->state() == QTimeLine::Running || mCollapsed)
        return;
    // Rendered from the dock's widgets rather than read back from the screen.
    mPicture = mDock->grab();
    showOuterPage(1);
    // A pixmap counts device pixels, the dock's width logical ones: 600 pixels at ratio 2 are a
    // width of 300.
    const int width = qRound(mPicture.width() / mPicture.devicePixelRatio());
    mTimeLine->setFrameRange(width, 20);
    mTimeLine->start();
}

void ToolBoxAnimationWidget::onFrameChanged(int frame)
{
    if (mDock)
        mDock->setMaximumWidth(frame);
    update();
}

void ToolBoxAnimationWidget::onFinished()
{
    // Flipped only at the end, so during a slide it still tells the state the slide started from.
    // Page 0 returns only once the dock is fully open.
    mCollapsed = !mCollapsed;
    if (!mCollapsed)
        showOuterPage(0);
    update();
}

void ToolBoxAnimationWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (mTimeLine->state() == QTimeLine::Running || !mCollapsed)
        return;
    const int width = qRound(mPicture.width() / mPicture.devicePixelRatio());
    mTimeLine->setFrameRange(20, width);
    mTimeLine->start();
}

void ToolBoxAnimationWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (mTimeLine->state() == QTimeLine::Running) {
        // The right-most part of the picture, as wide as the dock is now, so
        // the content seems to slide out to the left and back in.
        const qreal ratio = mPicture.devicePixelRatio();
        const int dockWidth = mDock ? mDock->width() : width();
        // With a picture 600 pixels wide at ratio 2 and the dock at 100, the source starts at 400
        // and is 200 wide.
        const QRect source(qRound(mPicture.width() - dockWidth * ratio), 0, qRound(dockWidth * ratio), mPicture.height());
        painter.drawPixmap(QRectF(0, 0, dockWidth, mPicture.height() / ratio), mPicture, source);
        return;
    }
    painter.drawPixmap(0, 6, QPixmap(QStringLiteral(":/commonQt/ShowDockIcon.png")));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    painter.setFont(font);
    // After the quarter turn x runs down and y to the left, so (30, -3) lies 30 down and 3 in from
    // the left edge.
    painter.rotate(90);
    painter.drawText(QPointF(30, -3), tr("Analysis Tool Box"));
}
