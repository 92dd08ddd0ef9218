// The main window's report and print commands: the report of the active
// document, the report preferences, the page set-up of the shared printer and
// the print of the active document.
#include "app/MainWindow.h"

#include "app/DocumentWindow.h"
#include "output/PrintTarget.h"
#include "output/ReportSettingsDlg.h"
#include "output/SmartPrinter.h"
#include "system/OsServices.h"
#include "widgets/Dialogs.h"

#include <QPrinter>

void MainWindow::on_actionReport_triggered()
{
    if (DocumentWindow* window = activeDocumentWindow())
        window->showReport();
}

void MainWindow::on_actionReportPreferences_triggered()
{
    ReportSettingsDlg dialog(false, nullptr, nullptr, this);
    Dialogs::exec(dialog);
}

bool MainWindow::isPrinterReady()
{
    // Without any printer queue the page set-up and the preview still serve
    // the PDF output; the printing system is asked only about a real queue.
    if (printTarget(printer()) != PrintTarget::Queue)
        return true;
    const QString name = printer()->printerName();
    if (OstrelNative::checkPrinterStatus(name.toStdWString()) == OstrelNative::PrinterReady)
        return true;
    Dialogs::warning(this, tr("Print Error"), tr("Unable to connect to printer [%1]").arg(name), QMessageBox::Ok);
    return false;
}

void MainWindow::on_actionPage_Setup_triggered()
{
    if (!isPrinterReady())
        return;
    SmartPrinter holder(printer());
    holder.pageSetup(this);
}

void MainWindow::on_actionPrint_triggered()
{
    if (!isPrinterReady())
        return;
    if (DocumentWindow* window = activeDocumentWindow())
        window->printWithPreview(false);
}
