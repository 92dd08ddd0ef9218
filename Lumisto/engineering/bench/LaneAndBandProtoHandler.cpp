/*
 * Turns mouse events into two signals, with mRubberBand telling whether a drag is on: Shift and a
 * left press create it, moves reshape it, and the release deletes it and reports its area. A
 * release without a drag is reported as a click, except from the right button.
 */
#include "bench/LaneAndBandProtoHandler.h"

#include "views/ZoomViewWidget.h"

#include <QMouseEvent>
#include <QRubberBand>

LaneAndBandProtoHandler::LaneAndBandProtoHandler(ZoomViewWidget* view)
    : ImageViewHandler(kId, kDefaultPriority)
    , mZoomView(view)
{
}

LaneAndBandProtoHandler::~LaneAndBandProtoHandler()
{
    delete mRubberBand;
}

bool LaneAndBandProtoHandler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    mOrigin = event->pos();
    if (!mRubberBand)
        mRubberBand = new QRubberBand(QRubberBand::Rectangle, mZoomView);
    mRubberBand->setGeometry(QRect(mOrigin, QSize()));
    mRubberBand->show();
    return true;
}

bool LaneAndBandProtoHandler::mouseMoveEvent(QMouseEvent* event)
{
    if (!mRubberBand)
        return false;
    mRubberBand->setGeometry(QRect(mOrigin, event->pos()).normalized());
    return true;
}

bool LaneAndBandProtoHandler::mouseReleaseEvent(QMouseEvent* event)
{
    if (mRubberBand) {
        const QRect area = mRubberBand->geometry();
        mRubberBand->hide();
        delete mRubberBand;
        mRubberBand = nullptr;
        // At least 3 pixels each way are needed; a drag of 2 by 40 ends without a signal.
        if (area.width() > 2 && area.height() > 2)
            emit areaOfInterestDefined(area);
        return true;
    }
    if (event->button() != Qt::RightButton)
        emit clickedOnImage(event->pos());
    return false;
}
