/*
 * Passes left presses on as scene positions, and takes no press without a view.
 */
#include "tools/SyntheticImageHandler.h"

#include "views/ZoomViewWidget.h"

#include <QMouseEvent>

#include <cmath>

SyntheticImageHandler::SyntheticImageHandler()
    : ImageViewHandler(kId, kDefaultPriority)
{
}

bool SyntheticImageHandler::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !view())
        return false;
    const QPointF scene = view()->mapToScene(event->pos());
    // Halves round away from zero: 12.5 becomes 13, and -0.5 becomes -1.
    emit clickedOnImage(QPoint(static_cast<int>(std::lround(scene.x())), static_cast<int>(std::lround(scene.y()))));
    return true;
}
