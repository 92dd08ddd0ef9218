/*
 * Routes the mouse and key events of the dialog's view to rectangle drawing and view commands. A
 * press creates the rubber band, moves stretch it and the release destroys it and emits its
 * geometry, so a non-null mRubberBand is what tells move and release that a drag is under way.
 * Returning false leaves the event to the view's own handling.
 */
#include "tools/CookingHandler.h"

#include "tools/CookingDialog.h"

#include "views/GraphicsRectItem.h"
#include "views/ImageTransformDialog.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/Dialogs.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>

#include <algorithm>

CookingHandler::CookingHandler(CookingDialog* dialog)
    : ImageViewHandler(kId, kDefaultPriority)
    , mDialog(dialog)
{
}

CookingHandler::~CookingHandler()
{
    delete mRubberBand;
}

bool CookingHandler::mousePressEvent(QMouseEvent* event)
{
    if (!view())
        return false;
    // A press on a rectangle is the view's: it selects, moves or resizes it.
    if (view()->itemAt(event->pos()))
        return false;
    mPress = event->pos();
    if (!mRubberBand)
        mRubberBand = new QRubberBand(QRubberBand::Rectangle, view()->viewport());
    mRubberBand->setGeometry(QRect(mPress, QSize()));
    mRubberBand->show();
    return true;
}

bool CookingHandler::mouseMoveEvent(QMouseEvent* event)
{
    if (!mRubberBand)
        return false;
    // Dragging up or left of the press point gives a negative width or height; normalizing swaps
    // the edges so the band still shows.
    mRubberBand->setGeometry(QRect(mPress, event->pos()).normalized());
    return true;
}

bool CookingHandler::mouseReleaseEvent(QMouseEvent*)
{
    if (!mRubberBand)
        return false;
    // The geometry is read before the band is deleted, and the member is cleared before the
    // signal, so slots already find the drag finished. A plain click emits too.
    const QRect band = mRubberBand->geometry();
    mRubberBand->hide();
    delete mRubberBand;
    mRubberBand = nullptr;
    emit rectDefined(band);
    return true;
}

bool CookingHandler::keyPressEvent(QKeyEvent* event)
{
    QGraphicsScene* scene = view() ? view()->scene() : nullptr;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (scene) {
            // removeItem hands ownership back, hence the delete; the list is a copy, so the
            // shrinking selection does not disturb the loop.
            const QList<QGraphicsItem*> selected = scene->selectedItems();
            for (QGraphicsItem* item : selected) {
                scene->removeItem(item);
                delete item;
            }
        }
        return true;
    case Qt::Key_T: {
        ImageTransformDialog dialog(mDialog);
        dialog.setImageView(mDialog->view(), nullptr, mDialog->currentDocument());
        Dialogs::exec(dialog);
        event->accept();
        return false;
    }
    case Qt::Key_Plus:
        if (view())
            view()->zoomIn(ZoomViewWidget::kZoomStep);
        return true;
    case Qt::Key_Minus:
        if (view())
            view()->zoomOut(ZoomViewWidget::kZoomStep);
        return true;
    case Qt::Key_D: {
        if (!(event->modifiers() & Qt::ControlModifier) || !scene)
            return false;
        const QList<QGraphicsItem*> selected = scene->selectedItems();
        if (selected.size() != 1)
            return false;
        const auto* item = qgraphicsitem_cast<GraphicsRectItem*>(selected.first());
        if (!item)
            return false;
        // The copy's offsets are crossed on purpose (right by the top, down by
        // the left): copies near the top or left edge stay where they were
        // always put.
        const QRect r = mDialog->rectangleOf(item);
        // A rectangle at left 100, top 5 is copied to left 105, top 25. The false marks image
        // pixels, unlike the viewport pixels of rectDefined.
        mDialog->onRectDefined(r.translated(std::min(20, r.top()), std::min(20, r.left())), false);
        return true;
    }
    default:
        return false;
    }
}
