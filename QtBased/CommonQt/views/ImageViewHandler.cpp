/*
 * Gives tools neutral defaults: a subclass overrides just the events it wants, and the rest paint
 * nothing or answer false, which leaves the event to the next taker.
 */
#include "views/ImageViewHandler.h"

#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"

ImageViewHandler::ImageViewHandler(int id, int priority) : mId(id), mPriority(priority) {}

ImageViewHandler::~ImageViewHandler() = default;

void ImageViewHandler::paint(QPainter*, const QRectF&) {}
bool ImageViewHandler::keyPressEvent(QKeyEvent*) { return false; }
bool ImageViewHandler::mousePressEvent(QMouseEvent*) { return false; }
bool ImageViewHandler::mouseMoveEvent(QMouseEvent*) { return false; }
bool ImageViewHandler::mouseReleaseEvent(QMouseEvent*) { return false; }
bool ImageViewHandler::mouseDoubleClickEvent(QMouseEvent*) { return false; }
bool ImageViewHandler::wheelEvent(QWheelEvent*) { return false; }
void ImageViewHandler::enterEvent(QEvent*) {}
void ImageViewHandler::leaveEvent(QEvent*) {}
bool ImageViewHandler::editAction(int) { return false; }

// Until this runs, view, document and window are null. A subclass that overrides it has to call
// this version, or the accessors stay null.
void ImageViewHandler::init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document)
{
    mApplicationWindow = applicationWindow;
    mView = view;
    mDocument = document;
}

GraphicsScene* ImageViewHandler::graphicsScene() const
{
    // Asked from the view at each call, so no scene pointer is kept here.
    return mView ? mView->graphicsScene() : nullptr;
}
