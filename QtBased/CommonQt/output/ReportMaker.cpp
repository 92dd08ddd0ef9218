/*
 * Builds a scan document's report as two lists of elements, one for paper and one for the screen,
 * and writes each list into a rich-text document of its own. Building and formatting are separate:
 * buildReport() only fills the lists and marks the preview stale, previewDocument() formats when
 * needed, and print() and printPdf() format the print document anew each time. The formatting
 * reads mCurrentFont, so these entry points set it first. Paper output goes to the application's
 * shared printer, while files go through savePdf().
 */
#include "output/ReportMaker.h"

#include "settings/DataFolders.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "model/LaneFrame.h"
#include "output/RE_AnalysisData.h"
#include "output/RE_AnalysisSettings.h"
#include "output/RE_GelImage.h"
#include "output/RE_Notes.h"
#include "output/RE_VolumeData.h"
#include "output/Re_ImageDetails.h"
#include "output/ReportDialog.h"
#include "output/ReportElement_PageBreak.h"
#include "output/ReportElement_PageStart.h"
#include "output/ReportElement_Text.h"
#include "output/PdfSaveFile.h"
#include "output/PrintTarget.h"
#include "output/ToolkitPrintDialog.h"
#include "output/SmartPrinter.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "settings/SettingsTransaction.h"
#include "system/OsServices.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>
#include <memory>

namespace {

// Puts back what a print or a PDF changes on the shared printer, on every way
// out: a later print must go to paper under its own name, whatever happened.
class PrinterStateGuard
{
public:
    // Must be made before the first change to the printer, as it restores the values found here.
    explicit PrinterStateGuard(QPrinter* printer)
        : mPrinter(printer)
        , mDocName(printer->docName())
        , mFormat(printer->outputFormat())
        , mFileName(printer->outputFileName())
    {
    }
    ~PrinterStateGuard()
    {
        mPrinter->setOutputFormat(mFormat);
        mPrinter->setOutputFileName(mFileName);
        mPrinter->setDocName(mDocName);
    }
    PrinterStateGuard(const PrinterStateGuard&) = delete;
    PrinterStateGuard& operator=(const PrinterStateGuard&) = delete;

private:
    QPrinter* mPrinter;
    QString mDocName;
    QPrinter::OutputFormat mFormat;
    QString mFileName;
};

} // namespace

// Reads the options, the protocol and the lane count, then builds the element lists; no document
// is formatted yet. Without a protocol from the caller it works on its own copy of the document's
// and deletes that copy in the destructor; a protocol passed in stays the caller's.
ReportMaker::ReportMaker(ScanDataItem* document, DocumentWindow* documentWindow, ProtocolSettings* protocol,
                         ProgressDialog* progress)
    : mDocument(document)
    , mMainWindow(theApplicationWindow)
    , mDocumentWindow(documentWindow)
    , mProtocol(protocol)
    , mPrintFont(QStringLiteral("Arial"), 8)
    , mPreviewFont(QStringLiteral("Arial"), 10)
{
    if (mMainWindow)
        mPrinter = mMainWindow->printer();
    // The page then starts at the printer's margins and not at the paper's edge.
    if (mPrinter)
        mPrinter->setFullPage(false);
    loadSettings();
    if (!mProtocol) {
        mProtocol = new ProtocolSettings(*mDocument->protocolSettings());
        mOwnsProtocol = true;
    }
    mName = mDocument->name();
    if (LaneAndBandManager* manager = mDocument->laneAndBandManager()) {
        for (int i = 0; i < manager->laneFrameCount(); ++i) {
            if (const OstrelNative::LaneFrame* frame = manager->laneFrame(i))
                mLaneTotal += static_cast<int>(frame->lanes().size());
        }
    }
    // The share of the progress bar for one step: a document with 5 lanes moves it by 1/24, about
    // 4 percent. The fixed part also keeps the divisor above zero when there are no lanes.
    mProgressIncrement = 1.0 / (mLaneTotal + 19);
    mProgressValue = 0.0;
    // Comes last, since it reads the settings, protocol and name set above.
    buildReport(progress);
}

ReportMaker::~ReportMaker()
{
    clearElements();
    delete mPrintDocument;
    delete mPreviewDocument;
    if (mOwnsProtocol)
        delete mProtocol;
}

// Takes ownership: clearElements() deletes what is in the list. An element must not be added to
// both lists, or it would be deleted twice.
void ReportMaker::addPrintElement(ReportElementIF* element)
{
    mPrintElements.append(element);
}

void ReportMaker::addPreviewElement(ReportElementIF* element)
{
    mPreviewElements.append(element);
}

void ReportMaker::loadSettings()
{
    mSettings.load(FKSettings());
}

void ReportMaker::clearElements()
{
    qDeleteAll(mPrintElements);
    mPrintElements.clear();
    qDeleteAll(mPreviewElements);
    mPreviewElements.clear();
}

// Shows the text and moves the bar on by one increment. Without a dialog the running value stays
// as it is too.
void ReportMaker::progressStep(ProgressDialog* progress, const QString& text)
{
    if (!progress)
        return;
    progress->setText(text.toStdWString());
    mProgressValue += mProgressIncrement;
    progress->setProgress(mProgressValue);
}

// Fills both lists in the order the parts appear in the report, with separate objects for each
// list. It appends without clearing, so the lists must be empty on entry, as they are in the
// constructor and after clearElements().
void ReportMaker::buildReport(ProgressDialog* progress)
{
    addPrintElement(new ReportElement_PageStart(this));
    addPreviewElement(new ReportElement_PageStart(this));

    // Written as plain text: a title or name that looks like markup shows as typed.
    QString title = mProtocol->reportTitle();
    if (title.isEmpty())
        title = tr("Image Report: %1").arg(mName);
    addPrintElement(new ReportElement_Text(title + QLatin1Char('\n'), 14, true, false));
    addPreviewElement(new ReportElement_Text(title + QLatin1Char('\n'), 14, true, false));
    progressStep(progress, tr("Updating report title"));

    { RE_GelImage gelImage(this); }
    progressStep(progress, tr("Updating report gel image"));

    addPrintElement(new Re_ImageDetails(this));
    addPreviewElement(new Re_ImageDetails(this));
    progressStep(progress, tr("Updating report image info"));

    addPrintElement(new RE_Notes(this));
    addPreviewElement(new RE_Notes(this));
    progressStep(progress, tr("Updating report notes information"));

    addPrintElement(new RE_AnalysisSettings(this));
    addPreviewElement(new RE_AnalysisSettings(this));
    progressStep(progress, tr("Updating report analysis information"));

    // The break is added when an analysis table is wanted and there are lane frames to fill it;
    // the element itself still writes nothing unless each lane gets its own page.
    if (mSettings.showAnalysisTable && mDocument->hasLaneFrames()) {
        addPrintElement(new ReportElement_PageBreak(this));
        addPreviewElement(new ReportElement_PageBreak(this));
    }

    addPrintElement(new RE_AnalysisData(this, true));
    addPreviewElement(new RE_AnalysisData(this, false));
    progressStep(progress, tr("Updating report analysis data"));

    addPrintElement(new RE_VolumeData(this));
    addPreviewElement(new RE_VolumeData(this));
    progressStep(progress, tr("Updating report volume data"));

    mNeedsFormat = true;
}

// Makes the elements again from the options as now stored. The settings are loaded before
// buildReport(), which chooses elements by them. The documents are left alone; the next
// previewDocument() call sees the stale mark and formats.
void ReportMaker::rebuild(ProgressDialog* progress)
{
    mProgressValue = 0.0;
    clearElements();
    loadSettings();
    buildReport(progress);
}

void ReportMaker::setupDocument(QTextDocument* document)
{
    // About 20 mm in screen pixels.
    const qreal dpi = mMainWindow ? mMainWindow->logicalDpiY()
                                  : (QGuiApplication::primaryScreen()
                                         ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                                         : 96.0);
    // 0.7874 inch is 20 mm: at 96 dpi the product is 75.6, which rounds to a margin of 76 pixels.
    const int margin = static_cast<int>(std::lround(static_cast<float>(dpi) * 0.7874029f));
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    format.setMargin(margin);
    document->rootFrame()->setFrameFormat(format);
    // Text without a size of its own, such as table cells with point size 0, takes this font.
    document->setDefaultFont(mCurrentFont);
    // The document is only generated, so an undo history would just cost memory.
    document->setUndoRedoEnabled(false);
}

// Writes the elements into the document, which is created on first use and afterwards emptied and
// filled again, so its pointer stays the same. The first dialog is moved on by this method's own
// steps, the second is handed to the elements; either may be null.
void ReportMaker::formatDocument(const QList<ReportElementIF*>& elements, QTextDocument*& document,
                                 ProgressDialog* progress, ProgressDialog* elementProgress)
{
    // Each lane profile picture stores the view it was drawn with; a formatted
    // report writes them to the settings file together.
    const SettingsTransaction settings;
    if (!document)
        document = new QTextDocument();
    document->clear();
    QTextCursor cursor(document);
    // Groups all insertions into one edit, so the layout is brought up to date once at the end and
    // not after each element.
    cursor.beginEditBlock();
    // Comes after clear(), since the margin belongs to the root frame of the emptied document.
    setupDocument(document);
    progressStep(progress, tr("Formatting..."));
    for (ReportElementIF* element : elements) {
        element->render(cursor, elementProgress);
        progressStep(progress, tr("Formatting images"));
    }
    cursor.endEditBlock();
}

void ReportMaker::formatPrintDocument(ProgressDialog* progress)
{
    // The elements get no dialog here, so the bar moves between elements but not within one.
    formatDocument(mPrintElements, mPrintDocument, progress, nullptr);
}

void ReportMaker::formatPreviewDocument(ProgressDialog* progress)
{
    formatDocument(mPreviewElements, mPreviewDocument, progress, progress);
    // Only the preview is cached, so formatting for print leaves this mark alone.
    mNeedsFormat = false;
}

// Returns the cached preview, or formats it first if the report was built again since. The
// document stays owned by this object and must not be deleted by the caller.
QTextDocument* ReportMaker::previewDocument(ProgressDialog* progress)
{
    if (!mNeedsFormat && mPreviewDocument)
        return mPreviewDocument;
    // A print in between may have left the smaller print font here.
    mCurrentFont = mPreviewFont;
    formatPreviewDocument(progress);
    mPreviewDocument->adjustSize();
    return mPreviewDocument;
}

void ReportMaker::showReportDialog(ProgressDialog* progress)
{
    ReportDialog dialog(this, progress, mMainWindow);
    // The dialog's constructor has used the progress dialog to format the preview; it is closed
    // before the report dialog starts its own event loop.
    if (progress)
        progress->done(0);
    Dialogs::exec(dialog);
}

// A false result comes with a text in error. True also covers a cancelled print dialog and a
// missing printer, so it does not mean that paper came out.
bool ReportMaker::print(bool showDialog, QString& error, ProgressDialog*, QWidget* parent)
{
    // Notes and the volume table alone are no report.
    if (!mSettings.showGelImage && !mSettings.showAcquisitionInfo && !mSettings.showImageInfo
        && !mSettings.showAnalysisSettings && !mSettings.showAnalysisTable) {
        error = tr("Nothing to print. Please check report options.");
        return false;
    }
    if (!mPrinter)
        return true;

    mCurrentFont = mPrintFont;
    // Without the dialog, this is the version that gets printed.
    formatPrintDocument(nullptr);

    // Made before the dialog, which may switch the printer to file output; each return below then
    // restores it.
    const PrinterStateGuard guard(mPrinter);
    ToolkitPrintDialog dialog(mPrinter, parent ? parent : mMainWindow);
    if (showDialog) {
        dialog.setWindowTitle(tr("Print Report"));
        if (Dialogs::exec(dialog) != QDialog::Accepted)
            return true;
        // The dialog may have changed the paper, which wide tables are fitted to.
        formatPrintDocument(nullptr);
    }
    switch (printTarget(mPrinter)) {
    case PrintTarget::File:
        // The file chosen in the print dialog is written like any PDF of the
        // report: whole or not at all. No printing system is asked.
        return savePdf(mPrinter->outputFileName(), nullptr, 0.0, &error);
    case PrintTarget::NoPrinter:
        error = noPrinterText();
        return false;
    case PrintTarget::Queue:
        break;
    }
    const QString printerName = mPrinter->printerName();
    // Any state other than ready stops here, before a job is handed to the queue.
    if (OstrelNative::checkPrinterStatus(printerName.toStdWString()) != OstrelNative::PrinterReady) {
        error = tr("Unable to print to printer [%1]").arg(printerName);
        return false;
    }
    mPrinter->setDocName(mName);
    mPrintDocument->adjustSize();
    mPrintDocument->print(mPrinter);
    return true;
}

// Formats the print elements and saves them as a PDF without asking the user. The increment is the
// share of the bar for one step, so 0.02 moves it by 2 percent each time. The preview and its
// stale mark are not touched.
bool ReportMaker::printPdf(const QString& fileName, ProgressDialog* progress, double increment, QString* error)
{
    mProgressIncrement = increment;
    mProgressValue = 0.0;
    mCurrentFont = mPrintFont;
    progressStep(progress, tr("Formatting for printing"));
    formatPrintDocument(progress);
    return savePdf(fileName, progress, increment, error);
}

// Writes the print document as it stands, so the caller must have formatted it first, as print()
// and printPdf() do. Both progress and error may be null.
bool ReportMaker::savePdf(const QString& fileName, ProgressDialog* progress, double increment, QString* error)
{
    const QString unableToSave = tr("Unable to save '%1'.").arg(fileName);
    // The shared printer is needed even for a file, as the PDF takes its page set-up from there.
    if (!mPrinter) {
        if (error)
            *error = unableToSave;
        return false;
    }
    // The report is written beside its target and put in its place only when
    // whole, so a failed write (a full disk) never leaves half a file or spoils
    // an old one.
    PdfSaveFile pdf(fileName);
    if (!pdf.open()) {
        if (error)
            *error = unableToSave + QLatin1Char('\n') + pdf.errorString();
        return false;
    }

    bool written = false;
    {
        // A printer of the PDF's own with the shared one's page set-up: the
        // toolkit's PDF engine keeps a failed write inside its printer, which
        // then writes no whole PDF again. The shared printer stays as it was.
        const std::unique_ptr<QPrinter> printer = SmartPrinter::pdfPrinterLike(*mPrinter, pdf.partialFileName());
        printer->setDocName(mName);
        progressStep(progress, tr("Adjusting sizing"));
        mPrintDocument->adjustSize();
        if (progress) {
            mProgressValue += increment;
            progress->setProgress(mProgressValue);
            progress->setText(tr("Generating PDF file").toStdWString());
        }
        mPrintDocument->print(printer.get());
        // Read while the printer still exists; the end of this block destroys it, before commit()
        // deals with the partial file.
        written = printer->printerState() != QPrinter::Error;
        if (progress) {
            progress->setText(tr("Restoring printer").toStdWString());
            // One step short of the end: an increment of 0.05 shows 95 percent here, then 100
            // below.
            progress->setProgress(1.0 - increment);
        }
    }
    if (progress)
        progress->setProgress(1.0);

    // Called after a failed write too, with written false, so that the save object learns how it
    // ended and can supply the error text.
    if (!pdf.commit(written)) {
        if (error)
            *error = unableToSave + QLatin1Char('\n') + pdf.errorString();
        return false;
    }
    return true;
}
