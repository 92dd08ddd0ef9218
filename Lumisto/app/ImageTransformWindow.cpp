/*
 * Keeps the transform widget on the active document window's zoom view and writes each transform
 * change of that view into the document. A change of active window cuts the old connections, makes
 * new ones through connectWindow() and then gives the widget the new view. An imageChanged() from
 * the window hands the view to the widget again.
 */
#include "app/ImageTransformWindow.h"

#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "views/ImageTransformWidget.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include <QHBoxLayout>

ImageTransformWindow::ImageTransformWindow(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Image Transform"));
    mWidget = new ImageTransformWidget(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mWidget);
    if (!applicationWindow)
        return;
    connect(applicationWindow, &ApplicationWindow::activeDocumentChanged, this,
            &ImageTransformWindow::onActiveDocumentChanged);
    if (DocumentWindow* active = applicationWindow->activeDocumentWindow()) {
        connectWindow(active);
        mWidget->setImageView(active->zoomView());
    }
}

void ImageTransformWindow::connectWindow(DocumentWindow* window)
{
    mWindow = window;
    connect(window, &DocumentWindow::imageChanged, this, &ImageTransformWindow::onImageChanged);
    if (ImageZoomViewWidget* view = window->zoomView())
        connect(view, &ImageZoomViewWidget::imageTransformChanged, this, &ImageTransformWindow::onTransformChanged);
}

void ImageTransformWindow::onActiveDocumentChanged(DocumentWindow* window, DocumentWindow* previous)
{
    // mWindow is covered as well as the reported previous window, in case the two differ. When
    // they are the same, the second round finds nothing left to disconnect.
    for (DocumentWindow* old : {previous, mWindow.data()}) {
        if (!old)
            continue;
        disconnect(old, &DocumentWindow::imageChanged, this, &ImageTransformWindow::onImageChanged);
        // Null once the window has released its view; then only the window's own signal is left to
        // cut.
        if (ImageZoomViewWidget* view = old->zoomView())
            disconnect(view, &ImageZoomViewWidget::imageTransformChanged, this,
                       &ImageTransformWindow::onTransformChanged);
    }
    mWindow = nullptr;
    if (window)
        connectWindow(window);
    // With no active document window the widget gets a null view.
    mWidget->setImageView(window ? window->zoomView() : nullptr);
}

void ImageTransformWindow::onImageChanged(DocumentWindow* window)
{
    mWidget->setImageView(window ? window->zoomView() : nullptr);
}

void ImageTransformWindow::onTransformChanged(const OstrelNative::ImageTransformParameters& parameters)
{
    if (!theApplicationWindow)
        return;
    DocumentWindow* active = theApplicationWindow->activeDocumentWindow();
    if (!active || !active->document())
        return;
    // The target is the document active at this moment, not the one of mWindow, and only channel 0
    // is written.
    active->document()->setImageTransform(parameters, 0);
}
