/*
 * Turns a press on the zoom view into a bandClicked signal by looking up the scene items under the
 * cursor. install() and remove() find the view through the application window and identify the
 * tool by kId, so a view is given a new one only after the old is removed.
 */
#include "toolboxes/QuantityImageHandler.h"

#include "items/GraphicsBandItem.h"
#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include <QMouseEvent>

#include <cmath>

QuantityImageHandler::QuantityImageHandler(DocumentWindow* window)
    : ImageViewHandler(kId, kDefaultPriority), mWindow(window)
{
}

QuantityImageHandler::~QuantityImageHandler() = default;

bool QuantityImageHandler::mousePressEvent(QMouseEvent* event)
{
    GraphicsScene* scene = graphicsScene();
    if (!scene || !view())
        return false;
    const QPointF scenePoint = view()->mapToScene(event->pos());
    const QPoint pixel(static_cast<int>(std::lround(scenePoint.x())), static_cast<int>(std::lround(scenePoint.y())));
    if (!scene->imageRect.contains(pixel))
        return false;
    // Items come topmost first, so of overlapping bands only the upper one is reported; other item
    // types above it are passed over.
    for (QGraphicsItem* item : scene->items(scenePoint, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (item->type() != GraphicsBandItem::Type)
            continue;
        const auto* band = static_cast<const GraphicsBandItem*>(item);
        emit bandClicked(band->laneFrameId(), band->laneId(), band->bandId(), event->globalPos());
        break;
    }
    // False is returned even after a hit, which leaves the press unconsumed.
    return false;
}

QuantityImageHandler* QuantityImageHandler::install(ApplicationWindow* applicationWindow, DocumentWindow* window)
{
    ZoomViewWidget* view = window && applicationWindow ? applicationWindow->zoomViewOf(window) : nullptr;
    if (!view)
        return nullptr;
    view->removeHandler(kId);
    auto* handler = new QuantityImageHandler(window);
    handler->init(applicationWindow, view, applicationWindow->documentOf(window));
    view->addHandler(handler);
    return handler;
}

void QuantityImageHandler::remove(ApplicationWindow* applicationWindow, DocumentWindow* window)
{
    ZoomViewWidget* view = window && applicationWindow ? applicationWindow->zoomViewOf(window) : nullptr;
    if (view)
        view->removeHandler(kId);
}
