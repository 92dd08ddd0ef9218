// The main window's report commands: the report of the active document, the
// report preferences, and the page set-up of the shared printer.
#include "app/MainWindow.h"

#include "app/DocumentWindow.h"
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

void MainWindow::on_actionPage_Setup_triggered()
{
    QPrinter* shared = printer();
    const QString name = shared->printerName();
    if (OstrelNative::checkPrinterStatus(name.toStdWString()) != OstrelNative::PrinterReady) {
        Dialogs::warning(this, tr("Print Error"), tr("Unable to connect to printer [%1]").arg(name), QMessageBox::Ok);
        return;
    }
    SmartPrinter holder(shared);
    holder.pageSetup(this);
}
