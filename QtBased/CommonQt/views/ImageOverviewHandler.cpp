/*
 * Keeps a marker rectangle on the overview in step with the part of the image the master view
 * shows. masterViewChanged creates, moves or removes the rectangle, while drags come back through
 * rectMoved and leave as panOriginal. The host must set overviewView first, as no rectangle is
 * made without it.
 */
#include "views/ImageOverviewHandler.h"

#include "document/ScanDataItem.h"
#include "views/ImageOverviewRect.h"
#include "views/ImageZoomViewWidget.h"

#include <QGraphicsScene>
#include <QPen>
#include <QWheelEvent>

ImageOverviewHandler::ImageOverviewHandler(int id, int priority) : ImageViewHandler(id, priority) {}

ImageOverviewHandler::~ImageOverviewHandler()
{
    removeRect();
}

bool ImageOverviewHandler::wheelEvent(QWheelEvent* event)
{
    if (!masterHidden)
        emit overviewWheeled(event);
    // The overview itself always shows the whole image.
    return true;
}

void ImageOverviewHandler::setMasterHidden(bool hidden)
{
    masterHidden = hidden;
    if (mRectItem) {
        mRectItem->locked = hidden;
        mRectItem->setFlag(QGraphicsItem::ItemIsMovable, !hidden);
    }
}

void ImageOverviewHandler::removeRect()
{
    if (mRectItem) {
        mRectItem->hide();
        // Taking the item out of its scene returns ownership to this class, so it can be deleted
        // here.
        if (QGraphicsScene* scene = mRectItem->scene())
            scene->removeItem(mRectItem);
        delete mRectItem;
        mRectItem = nullptr;
    }
    // With the shown rectangle cleared, the next change of the master view is not mistaken for an
    // unchanged one.
    mShownRect = QRect();
    mVisibleRect = QRect();
    masterHidden = false;
}

void ImageOverviewHandler::createRect()
{
    mRectItem = new ImageOverviewRect(mShownRect.width(), mShownRect.height(), this);
    // The rectangle itself starts at 0, 0; its place in the image is held only in the item's
    // position.
    mRectItem->setPos(mShownRect.topLeft());
    mRectItem->setFlag(QGraphicsItem::ItemIsMovable);
    mRectItem->setKeepInImage(true);
    mRectItem->setResizable(false);
    // One screen pixel however much larger than the image the overview is.
    mRectItem->setPen(QPen(Qt::red, 0));
    overviewView->graphicsScene()->addItem(mRectItem);
}

void ImageOverviewHandler::rectMoved(const QPointF& topLeft, const QSizeF& size)
{
    // The centre is passed on, not the corner: a 40 x 30 rectangle at (10, 20) gives (30, 35).
    emit panOriginal(topLeft + QPointF(size.width() / 2.0, size.height() / 2.0));
}

void ImageOverviewHandler::masterViewChanged(ImageZoomViewWidget* view, ScanDataItem* document)
{
    if (!view || !document || !document->channelImage(0) || !overviewView)
        return;
    const QRect visible = view->visibleImageRect();
    mVisibleRect = visible;
    // A visible part at most one pixel wide leaves the rectangle as it was.
    if (visible.width() > 1) {
        const QRect image = view->imageRect();
        if (visible.width() >= image.width() && visible.height() >= image.height()) {
            removeRect();
            return;
        }
        if (visible == mShownRect)
            return;
        mShownRect = visible;
        if (mRectItem) {
            mRectItem->setRect(0, 0, visible.width(), visible.height());
            mRectItem->setPos(visible.topLeft());
        } else {
            createRect();
        }
    }
    // Comes after createRect so that a new rectangle, created movable, is locked at once if the
    // master is hidden.
    setMasterHidden(!view->isVisible());
}
