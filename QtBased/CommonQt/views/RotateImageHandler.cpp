/*
 * Keeps one angle, mAngle, which drags change and painting reads. A press stores the start point
 * and the angle at that moment, moves work out a new angle from them and ask for a repaint, and
 * paint brings the angle back into one turn. Paint also stores the centre that the mouse methods
 * measure around, so it has to run before the first drag.
 */
#include "views/RotateImageHandler.h"

#include "views/ImageZoomViewWidget.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

} // namespace

RotateImageHandler::RotateImageHandler() : ImageViewHandler(kId, kDefaultPriority) {}

RotateImageHandler::~RotateImageHandler() = default;

bool RotateImageHandler::onImageView() const
{
    return qobject_cast<ImageZoomViewWidget*>(view()) != nullptr;
}

void RotateImageHandler::normaliseAngle()
{
    if (!std::isfinite(mAngle)) {
        mAngle = 0.0;
        return;
    }
    mAngle = std::fmod(mAngle, kTwoPi);
    if (mAngle < 0.0)
        mAngle += kTwoPi;
    // Adding a full turn to a tiny negative remainder can round to exactly kTwoPi, which has to
    // become 0 to stay below a full turn.
    if (mAngle >= kTwoPi)
        mAngle -= kTwoPi;
}

double RotateImageHandler::angle() const
{
    // mAngle runs counter-clockwise, so 90 degrees comes out as 270, while zero stays zero rather
    // than becoming a full turn.
    return mAngle > 0.0 ? kTwoPi - mAngle : mAngle;
}

QString RotateImageHandler::angleText() const
{
    return tr("Angle (degree): %1").arg(angle() * 180.0 / M_PI, 0, 'f', 2);
}

int RotateImageHandler::armLength(const QRect& r)
{
    const int width = r.right() - r.left() + 1;
    const int height = r.bottom() - r.top() + 1;
    return (std::min(width, height) - 30) / 2;
}

void RotateImageHandler::paint(QPainter* painter, const QRectF&)
{
    if (!onImageView())
        return;
    normaliseAngle();
    painter->save();
    painter->setPen(QPen(Qt::red, 0));
    painter->drawText(QPointF(20, 20), angleText());
    const QRect r = view()->viewport()->rect();
    mCenterX = (r.right() - r.left()) / 2;
    mCenterY = (r.bottom() - r.top()) / 2;
    const int arm = armLength(r);
    painter->translate(mCenterX, mCenterY);
    painter->rotate(angle() * 180.0 / M_PI);
    painter->drawLine(QPointF(-arm, 0), QPointF(arm, 0));
    painter->drawLine(QPointF(0, -arm), QPointF(0, arm));
    // The axes are already rotated, so this moves along the turned arm to its tip, and the head is
    // drawn inward from there.
    painter->translate(0, -arm);
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-5, 10);
    head.lineTo(5, 10);
    head.closeSubpath();
    painter->fillPath(head, QBrush(Qt::red, Qt::SolidPattern));
    painter->restore();
}

QAction* RotateImageHandler::runMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

bool RotateImageHandler::mousePressEvent(QMouseEvent* event)
{
    if (!onImageView())
        return false;
    if (!(event->buttons() & Qt::RightButton)) {
        mPressX = event->pos().x();
        mPressY = event->pos().y();
        mAngleAtPress = mAngle;
        mDragging = true;
        return true;
    }
    QMenu menu;
    QAction* cancel = menu.addAction(tr("Cancel"));
    QAction* rotate = menu.addAction(tr("Rotate"));
    // A menu closed without a choice gives null, and then neither signal goes out.
    QAction* chosen = runMenu(menu, event->globalPos());
    if (chosen == cancel)
        emit rotateCanceled(this);
    else if (chosen == rotate)
        emit rotateImage(this);
    return true;
}

bool RotateImageHandler::mouseMoveEvent(QMouseEvent* event)
{
    if (!onImageView())
        return false;
    if (!mDragging || !(event->buttons() & Qt::LeftButton))
        return true;
    const double x = event->pos().x();
    const double y = event->pos().y();
    // Passing x before y measures from straight down and grows toward the right, which is
    // counter-clockwise on the screen. Dragging from below the centre to the right of it adds 90
    // degrees.
    mAngle = std::atan2(x - mCenterX, y - mCenterY) + mAngleAtPress
        - std::atan2(static_cast<double>(mPressX - mCenterX), static_cast<double>(mPressY - mCenterY));
    view()->viewport()->update();
    return true;
}
