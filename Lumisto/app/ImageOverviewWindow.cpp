/*
 * Builds the overview's view and handler and ties them to the main window's report of the active
 * document; without an application window the overview stays empty.
 */
#include "app/ImageOverviewWindow.h"

#include "app/ImageOverviewView.h"
#include "document/ScanDataItem.h"
#include "views/ImageOverviewHandler.h"
#include "widgets/ApplicationWindow.h"

#include <QHBoxLayout>

ImageOverviewWindow::ImageOverviewWindow(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Image Overview"));
    auto* handler = new ImageOverviewHandler(ImageOverviewHandler::kId, ImageViewHandler::kDefaultPriority);
    mView = new ImageOverviewView(handler, this);
    // The view's constructor needs the handler, so the handler gets its view only afterwards.
    handler->overviewView = mView;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mView);
    if (!applicationWindow)
        return;
    connect(applicationWindow, &ApplicationWindow::activeDocumentChanged, mView, &ImageOverviewView::showNewDocument);
    // The signal reports only later changes, so the window already active is passed in by hand.
    if (DocumentWindow* active = applicationWindow->activeDocumentWindow())
        mView->showNewDocument(active, nullptr);
}
