/*
 * Switches a print preview between two layouts of the active document's image by replacing the
 * whole view: the old one is removed, createView makes the next and addView shows it. mActualSize
 * keeps the user's choice, while createView checks each time whether the image can honour it.
 * Printing through the dialog uses a fresh view that is shown afterwards; printing straight to the
 * current printer uses a temporary one.
 */
#include "output/ImagePrintPreview.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "output/ImageActualSizePrintView.h"
#include "output/ImageNormalPrintView.h"
#include "widgets/ApplicationWindow.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

ImagePrintPreview::ImagePrintPreview(ApplicationWindow* applicationWindow, bool actualSize, QWidget* parent)
    : PrintPreview(new ImageNormalPrintView(applicationWindow, 1, 1), parent), mApplicationWindow(applicationWindow)
{
    // The base built its tool bar before this preview's own print actions existed.
    buildToolBar();
    if (actualSize && mActualSizeAction->isEnabled()) {
        // setChecked does not emit triggered, so the slot has to be called directly.
        mActualSizeAction->setChecked(true);
        onActualSize();
    }
}

// Looks at channel 0 only, and both of its resolutions must be positive. No window, no document or
// no image gives false.
bool ImagePrintPreview::canPrintActualSize(ApplicationWindow* applicationWindow)
{
    DocumentWindow* window = applicationWindow ? applicationWindow->activeDocumentWindow() : nullptr;
    const ScanDataItem* document = window ? applicationWindow->documentOf(window) : nullptr;
    const ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (!image)
        return false;
    const std::pair<float, float> resolution = image->resolution();
    return resolution.first > 0.0f && resolution.second > 0.0f;
}

ImagePrintView* ImagePrintPreview::createView(ApplicationWindow* applicationWindow, bool actualSize, int pageFrame,
                                              int frameStyle, QWidget* parent)
{
    // An image without a physical size has no actual size: it is fitted.
    if (actualSize && canPrintActualSize(applicationWindow))
        return new ImageActualSizePrintView(applicationWindow, pageFrame, frameStyle, parent);
    return new ImageNormalPrintView(applicationWindow, pageFrame, frameStyle, parent);
}

void ImagePrintPreview::addPrintActions()
{
    PrintPreview::addPrintActions();
    mActualSizeAction = new QAction(tr("Actual Size"), mToolBar);
    mActualSizeAction->setCheckable(true);
    // Takes the state from mActualSize, so a tool bar that is built again keeps the choice.
    mActualSizeAction->setChecked(mActualSize);
    mActualSizeAction->setEnabled(canPrintActualSize(mApplicationWindow));
    connect(mActualSizeAction, &QAction::triggered, this, &ImagePrintPreview::onActualSize);
    mToolBar->addAction(mActualSizeAction);
}

void ImagePrintPreview::onActualSize()
{
    mActualSize = mActualSizeAction->isChecked();
    removeView();
    mView = createView(mApplicationWindow, mActualSize, 1, 1);
    addView();
    fitToWindow();
    updatePageActions();
}

void ImagePrintPreview::rebuildView()
{
    removeView();
    mView = createView(mApplicationWindow, mActualSize, 1, 1);
    addView();
}

void ImagePrintPreview::doPrint()
{
    if (!askPrintDialog(tr("Print Image")))
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The dialog may have changed the printer or its paper.
    removeView();
    // Created only after the dialog is accepted; cancelling leaves the shown view as it was. It
    // prints first and is added to the preview afterwards.
    mView = createView(mApplicationWindow, mActualSize, 1, 1);
    QApplication::restoreOverrideCursor();
    mView->print(this);
    addView();
    fitToWindow();
    updatePageActions();
}

PrintView::PrintResult ImagePrintPreview::printToCurrentPrinter()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // This view has no parent and is deleted below. Frame style 2 draws the line that scales with
    // the page, where the preview uses the hairline.
    ImagePrintView* view = createView(mApplicationWindow, mActualSize, 1, 2);
    QApplication::restoreOverrideCursor();
    const PrintView::PrintResult result = view->print();
    delete view;
    return result;
}
