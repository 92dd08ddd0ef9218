/*
 * Turns mouse releases into a signal, leaving the measuring to whoever connects.
 */
#include "tools/ChessBoardHandler.h"

#include <QMouseEvent>

ChessBoardHandler::ChessBoardHandler()
    : ImageViewHandler(kId, kDefaultPriority)
{
}

bool ChessBoardHandler::mouseReleaseEvent(QMouseEvent* event)
{
    emit clickedOnImage(event->pos());
    return true;
}
