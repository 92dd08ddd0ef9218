/*
 * Draws an image's four frame limits as movable red lines in the view's scene and reads their rows
 * back after the user has dragged them. Each setter maps to a fixed slot of one line array, and a
 * line is created on first use and moved afterwards. Reading ignores the slots and goes by
 * position.
 */
#include "harness/LDTImageHandler.h"

#include "harness/GraphicsHorizLineItem.h"

#include "views/ZoomViewWidget.h"

#include <QPen>

#include <algorithm>
#include <array>

LDTImageHandler::LDTImageHandler(const ImageItem& image, ZoomViewWidget* view)
    : ImageViewHandler(kHandlerId, ImageViewHandler::kDefaultPriority), mView(view),
      mScene(view ? view->graphicsScene() : nullptr), mImage(image)
{
}

LDTImageHandler::~LDTImageHandler()
{
    // Without its scene the lines went with it.
    if (!mScene)
        return;
    for (GraphicsHorizLineItem*& line : mLines) {
        if (line) {
            // Taking an item out of the scene hands its ownership back to the caller, so it must
            // be deleted here.
            mScene->removeItem(line);
            delete line;
            line = nullptr;
        }
    }
}

void LDTImageHandler::showMarkers()
{
    setTopMaxLine(mImage.frameTopMax());
    setTopMinLine(mImage.frameTopMin());
    setBottomMaxLine(mImage.frameBottomMax());
    setBottomMinLine(mImage.frameBottomMin());
}

void LDTImageHandler::setTopMaxLine(double y)
{
    setLine(0, y);
}

void LDTImageHandler::setTopMinLine(double y)
{
    setLine(1, y);
}

void LDTImageHandler::setBottomMaxLine(double y)
{
    setLine(2, y);
}

void LDTImageHandler::setBottomMinLine(double y)
{
    setLine(3, y);
}

void LDTImageHandler::setLine(int index, double y)
{
    if (!mView || !mScene)
        return;
    // The width is read on each call, so a line that is set again spans the image as it is then.
    const double width = mView->imageRect().width();
    if (GraphicsHorizLineItem* line = mLines[index]) {
        line->setLine(QLineF(0.0, y, width, y));
        return;
    }
    auto* line = new GraphicsHorizLineItem(QPointF(0.0, y), QPointF(width, y));
    line->setFlag(QGraphicsItem::ItemIsMovable, true);
    line->setFlag(QGraphicsItem::ItemIsSelectable, true);
    line->setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    line->setZValue(100.0);
    mScene->addItem(line);
    mLines[index] = line;
}

double LDTImageHandler::markerPosition(int index) const
{
    if (index < 0 || index > 3)
        return 0.0;
    std::array<double, 4> rows{};
    // Dragging changes an item's position and not its line, so both are added: a line made at 200
    // and dragged down by 650 is at row 850.
    for (int i = 0; i < 4; ++i)
        rows[i] = mLines[i] ? mLines[i]->line().y1() + mLines[i]->pos().y() : 0.0;
    // Lines may be dragged past each other. Rows 100, 850, 800 and 900 sort to 100, 800, 850 and
    // 900, so index 1 gives 800. A line not yet created counts as row 0.
    std::sort(rows.begin(), rows.end());
    return rows[index];
}
