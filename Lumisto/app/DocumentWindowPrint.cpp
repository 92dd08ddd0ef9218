// The document window's print commands: through the print preview, or
// straight to the printer (a protocol run prints without asking).
#include "app/DocumentWindow.h"

#include "document/ScanDataItem.h"
#include "output/ImagePrintPreview.h"
#include "output/ImagePrintView.h"
#include "output/PrintTarget.h"
#include "output/SmartPrinter.h"
#include "output/View3DPrintPreview.h"
#include "output/View3DPrintView.h"
#include "settings/ProductName.h"
#include "settings/SettingsTransaction.h"
#include "system/OsServices.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QPrinter>
#include <QStackedWidget>

#include <memory>

namespace {

bool shows3D(const QStackedWidget* stack, const View3DWidget* view)
{
    return view && stack && stack->currentIndex() == 1;
}

} // namespace

void DocumentWindow::printWithPreview(bool actualSize)
{
    if (!mApplicationWindow)
        return;
    {
        SmartPrinter holder(mApplicationWindow->printer());
        if (!SmartPrinter::checkPaperSize(holder.printer(), this))
            return;
    }
    if (shows3D(mViewStack, mView3D)) {
        View3DPrintPreview preview(mApplicationWindow, mView3D, tr("3D Print: ") + mDocument->name(), this);
        Dialogs::exec(preview);
    } else {
        ImagePrintPreview preview(mApplicationWindow, actualSize, this);
        Dialogs::exec(preview);
    }
}

void DocumentWindow::printImage(bool actualSize, bool showPrintDialog)
{
    const SettingsTransaction settings;
    if (!mApplicationWindow)
        return;
    const bool view3D = shows3D(mViewStack, mView3D);
    const QString title = view3D ? tr("Print 3D Image") : tr("Print Image");
    QPrinter* printer = mApplicationWindow->printer();
    if (!printer)
        return;
    const QPrinter::OutputFormat format = printer->outputFormat();
    const QString outputFile = printer->outputFileName();
    if (showPrintDialog && !PrintView::showPrintDialog(title, this))
        return;
    const PrintTarget target = printTarget(printer);
    if (target == PrintTarget::NoPrinter) {
        // A run that prints its output keeps its document; it says once why
        // nothing came out of a printer.
        Dialogs::warning(this, productName(), noPrinterText(), QMessageBox::Ok);
        return;
    }
    QString pdfFile;
    if (target == PrintTarget::File) {
        // The file chosen in the print dialog is for this print only, and is
        // written whole or not at all.
        pdfFile = printer->outputFileName();
        printer->setOutputFileName(outputFile);
        printer->setOutputFormat(format);
    } else {
        const QString name = printer->printerName();
        if (OstrelNative::checkPrinterStatus(name.toStdWString()) != OstrelNative::PrinterReady) {
            Dialogs::warning(this, productName(), tr("Unable to print to printer [%1]").arg(name),
                             QMessageBox::Ok);
            return;
        }
    }
    std::unique_ptr<PrintView> view;
    if (view3D)
        view = std::make_unique<View3DPrintView>(mApplicationWindow, mView3D, tr("3D Print: ") + mDocument->name(), 0);
    else
        view.reset(ImagePrintPreview::createView(mApplicationWindow, actualSize, 0, 1));
    if (pdfFile.isEmpty())
        view->print(this);
    else
        view->printPdfFile(pdfFile, this);
}
