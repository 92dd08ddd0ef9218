// The document window's report commands: the report preview and the printed
// report of a protocol run.
#include "app/DocumentWindow.h"

#include "output/ReportMaker.h"
#include "settings/ProductName.h"
#include "settings/SettingsTransaction.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

void DocumentWindow::showReport()
{
    ProgressDialog progress(this);
    progress.setMinimumWidth(20);
    progress.start();
    ReportMaker report(mDocument, this, nullptr, &progress);
    // The same progress object serves the building of the report and then its dialog; this
    // function does not finish it.
    report.showReportDialog(&progress);
}

void DocumentWindow::printReport(bool silent)
{
    const SettingsTransaction settings;
    ProgressDialog progress(this);
    progress.setMinimumWidth(20);
    progress.start();
    ReportMaker report(mDocument, this, nullptr, &progress);
    // Finished before printing starts, so the progress window is gone before a warning box can
    // open.
    progress.finish();
    QString error;
    // The flag is inverted: silent = true passes false. A failure opens the warning box in a
    // silent run too.
    if (!report.print(!silent, error, nullptr, this))
        Dialogs::warning(this, productName(), error, QMessageBox::Ok);
}
