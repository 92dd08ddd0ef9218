/*
 * Shows a report's preview document in a window and offers printing, PDF export, page set-up and a
 * change of options. The ReportMaker does the building and printing, while the dialog collects
 * choices, shows progress and reports failures. The preview document is lent by the report, so the
 * text view is detached before the report rebuilds it and before the window goes. Printing, PDF
 * export and the options command each hold a SettingsTransaction until they return.
 */
#include "output/ReportDialog.h"

#include "document/ScanDataItem.h"
#include "document/LaneAndBandManager.h"
#include "model/LaneFrame.h"
#include "output/PrintTarget.h"
#include "output/ReportMaker.h"
#include "output/ReportSettingsDlg.h"
#include "output/SmartPrinter.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "settings/ProductName.h"
#include "settings/SettingsTransaction.h"
#include "system/OsServices.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrinter>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

ReportDialog::ReportDialog(ReportMaker* report, ProgressDialog* progress, QWidget* parent)
    // Under X11 a customised frame without the title hint has no title bar at
    // all, so the preview could be neither moved nor closed by the window manager.
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      mReport(report)
{
    setWindowTitle(tr("Report Print Preview - %1").arg(mReport->name()));
    setObjectName(QStringLiteral("ReportDialog"));

    mToolBar = new QToolBar(this);
    mToolBar->setIconSize(QSize(24, 24));
    // The member pointer lets the one loop below connect every command, so each slot listed must
    // take no arguments.
    struct Command
    {
        QString text;
        const char* icon;
        QString tip;
        QKeySequence key;
        void (ReportDialog::*slot)();
    };
    const Command commands[] = {
        {tr("Settings"), ":/commonQt/DisplayOptions.png", tr("Display report options"), QKeySequence(),
         &ReportDialog::settingsDlg},
        {tr("&Print"), ":/commonQt/Print.png", tr("Print report"), QKeySequence(tr("Ctrl+P")),
         &ReportDialog::printReport},
        {tr("Print PDF"), ":/commonQt/PrintPDF.png", tr("Print report to PDF"), QKeySequence(),
         &ReportDialog::printReportPDF},
        {tr("Page Setup"), ":/commonQt/PageSetup.png", tr("Adjust the printer settings"), QKeySequence(),
         &ReportDialog::printSetup},
    };
    for (const Command& command : commands) {
        auto* action = new QAction(QIcon(QLatin1String(command.icon)), command.text, this);
        action->setToolTip(command.tip);
        // Print alone carries a shortcut; the other three commands pass an empty sequence.
        if (!command.key.isEmpty())
            action->setShortcut(command.key);
        connect(action, &QAction::triggered, this, command.slot);
        mToolBar->addAction(action);
    }
    // A toolbar takes widgets but no bare layout items, so the expanding spacer sits in a widget
    // of its own behind the last button.
    auto* filler = new QWidget(mToolBar);
    auto* fillerLayout = new QHBoxLayout(filler);
    fillerLayout->setContentsMargins(0, 0, 0, 0);
    fillerLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mToolBar->addWidget(filler);

    mTextView = new QTextEdit(this);
    mTextView->setReadOnly(true);
    // Read-only alone would still allow text to be selected and copied; without interaction flags
    // the preview can only be looked at.
    mTextView->setTextInteractionFlags(Qt::NoTextInteraction);
    mTextView->setDocument(mReport->previewDocument(progress));

    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    mLayout->addWidget(mToolBar);
    mLayout->addWidget(mTextView);
}

ReportDialog::~ReportDialog()
{
    // The document belongs to the report, which outlives this window.
    mTextView->setDocument(nullptr);
}

QSize ReportDialog::sizeHint() const
{
    return QSize(800, 600);
}

void ReportDialog::printReport()
{
    const SettingsTransaction settings;
    QString error;
    if (!mReport->print(true, error, nullptr, this))
        Dialogs::warning(this, productName(), error, QMessageBox::Ok);
}

void ReportDialog::printSetup()
{
    QPrinter* printer = mReport->printer();
    if (!printer)
        return;
    const QString name = printer->printerName();
    // Without a printer queue the page set-up still shapes the PDF pages.
    if (printTarget(printer) == PrintTarget::Queue
        && OstrelNative::checkPrinterStatus(name.toStdWString()) != OstrelNative::PrinterReady) {
        Dialogs::warning(this, tr("Print Error"), tr("Unable to connect to printer [%1]").arg(name),
                         QMessageBox::Ok);
        return;
    }
    SmartPrinter holder(printer);
    holder.pageSetup(this);
}

void ReportDialog::settingsDlg()
{
    const SettingsTransaction settings;
    ScanDataItem* document = mReport->document();
    ReportSettingsDlg dialog(true, mReport->protocol(), document, this);
    // Cancelling leaves the preview as it was, with no rebuild.
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // The title chosen here stays with the document.
    document->protocolSettings()->setReportTitle(mReport->protocol()->reportTitle());
    // Painting is held back during the exchange, because setDocument(nullptr) gives the view a
    // blank document that would otherwise flash up.
    mTextView->setUpdatesEnabled(false);
    {
        // The inner block ends the progress window's life before painting resumes.
        ProgressDialog progress(this);
        progress.setMinimumWidth(20);
        progress.start();
        // The view lets go of the old document before the report replaces it.
        mTextView->setDocument(nullptr);
        // The rebuild has to come before previewDocument(), so that the view is given the document
        // made with the new options.
        mReport->rebuild(&progress);
        QTextDocument* preview = mReport->previewDocument(&progress);
        mTextView->setDocument(preview);
    }
    mTextView->setUpdatesEnabled(true);
    mTextView->update();
    mTextView->document()->adjustSize();
    mLayout->invalidate();
}

void ReportDialog::printReportPDF()
{
    const SettingsTransaction settings;
    ScanDataItem* document = mReport->document();
    // The file dialog starts in a folder worked out from the document's own folder and medium and
    // the last save folder, with the report's name filled in.
    const QString folder =
        documentStartFolder(document->fileDirectory(), document->fileMedium(), diskLastSaveFolder());
    const QString suggested = QDir(folder).absoluteFilePath(mReport->name());
    const QString fileName =
        Dialogs::getSaveFileName(this, tr("Save PDF File"), suggested, tr("Adobe PDF Files (*.pdf)"));
    if (fileName.isEmpty())
        return;

    // Two steps are added to one for each lane: frames of 10 and 12 lanes give 24 steps, so the
    // increment passed on is 1/24. RE_AnalysisData advances once per lane, shown or not, which is
    // why hidden lanes belong in the total.
    double steps = 2.0;
    if (LaneAndBandManager* manager = document->laneAndBandManager()) {
        for (int i = 0; i < manager->laneFrameCount(); ++i) {
            if (const OstrelNative::LaneFrame* frame = manager->laneFrame(i))
                steps += static_cast<double>(frame->lanes().size());
        }
    }
    ProgressDialog progress(this, Qt::Window);
    QString error;
    const bool saved = mReport->printPdf(fileName, &progress, 1.0 / steps, &error);
    // The folder is remembered once a file name was chosen, even when saving failed.
    FKSettings().setDiskLastSaveDir(QFileInfo(fileName).absolutePath());
    // Closed before the warning, so that the progress window does not stay open beside or over the
    // message.
    progress.done(0);
    if (!saved)
        Dialogs::warning(this, tr("Print Error"), error, QMessageBox::Ok);
}
