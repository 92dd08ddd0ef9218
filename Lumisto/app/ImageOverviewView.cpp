/*
 * Keeps a small fitted picture of one document window's first channel in step with that window's
 * zoom view. showNewDocument() switches windows: it cuts the old connections, loads image,
 * transform and colormap, connects the new window and then emits originalViewChanged(), which
 * tells the handler the new view and document. From then on the master view's signals drive the
 * slots here, while the handler's pan and wheel signals go straight to the master view. The
 * guarded pointers turn null when their objects are deleted.
 */
#include "app/ImageOverviewView.h"

#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "views/ImageOverviewHandler.h"

#include <QMetaObject>

ImageOverviewView::ImageOverviewView(ImageOverviewHandler* handler, QWidget* parent)
    : ImageZoomViewWidget(parent), mHandler(handler)
{
    if (mHandler) {
        addHandler(mHandler);
        connect(this, &ImageOverviewView::originalViewChanged, mHandler, &ImageOverviewHandler::masterViewChanged);
    }
    setMinimumSize(200, 100);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ImageOverviewView::resizeEvent(QResizeEvent* event)
{
    // The whole image always fills the overview, whatever its size.
    QGraphicsView::resizeEvent(event);
    fitInWindow();
}

void ImageOverviewView::showNewDocument(DocumentWindow* window, DocumentWindow* previous)
{
    if (mHandler)
        mHandler->removeRect();
    if (previous)
        disconnectWindow(previous);
    // A window that went away without a report leaves nothing connected here.
    if (mDocumentWindow && mDocumentWindow != previous && mDocumentWindow != window)
        disconnectWindow(mDocumentWindow);
    mDocumentWindow = window;
    if (!window) {
        mMasterView = nullptr;
        mDocument = nullptr;
        clearImage();
        return;
    }
    // Must run before the signal below, which passes on the mMasterView and mDocument set in
    // load().
    load();
    connectWindow(window);
    emit originalViewChanged(mMasterView, mDocument);
    viewport()->update();
}

void ImageOverviewView::load()
{
    // Cleared first, so that the early return below leaves an empty overview and not the former
    // document's image.
    clearImage();
    mDocument = mDocumentWindow ? mDocumentWindow->document() : nullptr;
    mMasterView = mDocumentWindow ? mDocumentWindow->zoomView() : nullptr;
    ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    if (!image || !image->rawImage() || !mMasterView)
        return;
    setImage(image->rawImage(), 0.0f, 0.0f, true);
    setImageTransform(mMasterView->imageTransform());
    // Without a colormap in the master view this step is skipped; otherwise a copy is handed over,
    // not the master's own object.
    if (const OstrelNative::ImageColormap* colormap = mMasterView->colormap())
        setImageColormap(OstrelNative::ImageColormap(*colormap));
    fitInWindow();
}

void ImageOverviewView::connectWindow(DocumentWindow* window)
{
    if (ImageZoomViewWidget* master = window->zoomView()) {
        connect(master, &ZoomViewWidget::viewChanged, this, &ImageOverviewView::onImageViewChanged);
        connect(master, &ImageZoomViewWidget::imageTransformChanged, this, &ImageOverviewView::onTransformChanged);
        connect(master, &ImageZoomViewWidget::imageColormapChanged, this, &ImageOverviewView::onColormapChanged);
        if (mHandler) {
            connect(mHandler, &ImageOverviewHandler::panOriginal, master, &ZoomViewWidget::panTo);
            connect(mHandler, &ImageOverviewHandler::overviewWheeled, master, &ZoomViewWidget::importedWheelEvent);
        }
    }
    // Only a window that can show its image in 3-D announces it.
    if (window->metaObject()->indexOfSignal("toggled3DView(bool)") >= 0)
        connect(window, SIGNAL(toggled3DView(bool)), this, SLOT(on3DViewToggled(bool)));
    connect(window, &DocumentWindow::imageChanged, this, &ImageOverviewView::onImageChanged);
}

void ImageOverviewView::disconnectWindow(DocumentWindow* window)
{
    // When a window closes, the main window reports it before it calls releaseView(), so the view
    // is still there to disconnect. After a release zoomView() is null.
    if (ImageZoomViewWidget* master = window->zoomView())
        master->disconnect(this);
    if (mHandler) {
        // The null receiver drops every connection of this signal, so the old master is cut off
        // even when its view can no longer be asked for. Any other receiver would be dropped with
        // it.
        disconnect(mHandler, &ImageOverviewHandler::panOriginal, nullptr, nullptr);
        disconnect(mHandler, &ImageOverviewHandler::overviewWheeled, nullptr, nullptr);
    }
    window->disconnect(this);
}

void ImageOverviewView::onImageViewChanged()
{
    emit originalViewChanged(mMasterView, mDocument);
    viewport()->update();
}

void ImageOverviewView::onImageChanged(DocumentWindow*)
{
    if (mHandler)
        mHandler->removeRect();
    // The argument is ignored: load() reads the window kept in mDocumentWindow. The connections
    // stay as they are.
    load();
    emit originalViewChanged(mMasterView, mDocument);
    viewport()->update();
}

void ImageOverviewView::onColormapChanged(const OstrelNative::ImageColormap& colormap)
{
    setImageColormap(colormap);
}

void ImageOverviewView::onTransformChanged(const OstrelNative::ImageTransformParameters& parameters)
{
    setImageTransform(parameters);
}

void ImageOverviewView::on3DViewToggled(bool shown)
{
    if (mHandler)
        mHandler->setMasterHidden(shown);
}
