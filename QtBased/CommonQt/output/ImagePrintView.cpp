#include "output/ImagePrintView.h"

#include "document/ScanDataItem.h"
#include "output/PrintTarget.h"
#include "settings/ProductName.h"
#include "system/OsServices.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QPen>

ImagePrintView::ImagePrintView(ApplicationWindow* applicationWindow, int pageFrame, int frameStyle, QWidget* parent)
    : PrintView(applicationWindow, pageFrame, parent), mFrameStyle(frameStyle)
{
}

QSize ImagePrintView::imageAreaSize() const
{
    return QSize(mImageAreaWidth, mImageAreaHeight);
}

void ImagePrintView::addImageFrame(const QRectF& rect)
{
    if (!mScene || rect.isEmpty() || (mFrameStyle != 1 && mFrameStyle != 2))
        return;
    auto* frame = new QGraphicsRectItem(rect);
    // Style 1 is the finest line the printer draws, one device pixel however
    // the page is scaled; style 2 is one page unit wide and scales with it.
    if (mFrameStyle == 2)
        frame->setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    else
        frame->setPen(QPen(Qt::black, 0));
    mScene->addItem(frame);
}

PrintView::PrintResult ImagePrintView::print()
{
    QPrinter* printer = mPrinter.printer();
    if (!printer || !mScene)
        return Stopped;
    const QString printerName = printer->printerName();
    const QString previousDocName = printer->docName();
    // A PDF file is written without any printer, so only output that goes to
    // a printer queue asks the printing system.
    switch (printTarget(printer)) {
    case PrintTarget::File:
        break;
    case PrintTarget::NoPrinter:
        Dialogs::warning(this, tr("Print Error"), noPrinterText(), QMessageBox::Ok);
        return Stopped;
    case PrintTarget::Queue:
        if (OstrelNative::checkPrinterStatus(printerName.toStdWString()) != OstrelNative::PrinterReady) {
            Dialogs::warning(this, tr("Print Error"), tr("Unable to print to printer [%1]").arg(printerName),
                             QMessageBox::Ok);
            return Stopped;
        }
        break;
    }
    if (pageCount() < 1 || mPlacedRect.isEmpty()) {
        Dialogs::information(this, productName(), tr("The image is empty: there is nothing to print."),
                             QMessageBox::Ok);
        return Stopped;
    }
    if (mDocument)
        printer->setDocName(mDocument->name());
    QPainter* painter = mPrinter.beginPainting();
    if (!painter->isActive()) {
        mPrinter.endPainting();
        printer = mPrinter.printer();
        printer->setDocName(previousDocName);
        return Failed;
    }
    const int shownPage = currentPage();
    const int count = pageCount();
    // Pages of pictures take a moment to encode, the last one when the job ends.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    for (int page = 1; page <= count; ++page) {
        if (page > 1)
            printer->newPage();
        setCurrentPage(page);
        renderPage(painter);
    }
    setCurrentPage(shownPage);
    bool failed = printer->printerState() == QPrinter::Error;
    failed = !mPrinter.endPainting() || failed;
    QApplication::restoreOverrideCursor();
    mPrinter.printer()->setDocName(previousDocName);
    return failed ? Failed : Printed;
}
