/*
 * Keeps one printer usable through a job while the QPrinter behind mPrinter may change. The
 * constructor copies the printer's set-up into the mSaved fields, and restoreSettings writes it
 * back, for instance from endPainting. printToFile points mPrinter at a PDF printer that the
 * holder owns and records the pair in two file-wide pointers, so holders made meanwhile find it;
 * endPrintToFile undoes both. A paper without a size leads to resetPrinter, which passes a new
 * printer to the main window. The file-wide pointers have no lock, so holders must not be used
 * from several threads at once. The paper check at the end is static and uses none of this state.
 */
#include "output/SmartPrinter.h"

#include "output/PrinterPaperSizeDialog.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QMarginsF>
#include <QPageSetupDialog>
#include <QPainter>

namespace {

// The printer a print to file stands in for, and the PDF's own printer: a
// print job may build its pages anew on holders of its own, which must write
// into the same file.
QPrinter* gPrintedFor = nullptr;
QPrinter* gPdfPrinter = nullptr;

// Only the printer being printed for is exchanged; another printer, or null, comes back as it is.
QPrinter* inForce(QPrinter* printer)
{
    return printer && printer == gPrintedFor ? gPdfPrinter : printer;
}

} // namespace

// A null printer also fails isPaperValid, so it too is replaced by a new one when there is a main
// window; without one mPrinter stays null, which is why the methods test it.
SmartPrinter::SmartPrinter(QPrinter* printer) : mPrinter(inForce(printer))
{
    if (mPrinter)
        mPrinter->setFullPage(false);
    saveSettings();
    if (!isPaperValid())
        resetPrinter();
}

SmartPrinter::~SmartPrinter()
{
    // The painter goes before endPrintToFile, which destroys the PDF printer it may still be
    // painting on.
    delete mPainter;
    mPainter = nullptr;
    endPrintToFile();
}

void SmartPrinter::saveSettings()
{
    if (!mPrinter)
        return;
    mSavedPrinter = QPrinterInfo(*mPrinter);
    mSavedOutputFormat = mPrinter->outputFormat();
    mSavedPaperSize = mPrinter->pageLayout().pageSize().id();
    mSavedPaperSource = mPrinter->paperSource();
    mSavedOrientation = mPrinter->pageLayout().orientation();
    const QSizeF inches = mPrinter->pageLayout().pageSize().size(QPageSize::Inch);
    mSavedPaperWidth = inches.width();
    mSavedPaperHeight = inches.height();
    mSavedPaperRect = mPrinter->paperRect(QPrinter::Inch);
    mSavedOutputFileName = mPrinter->outputFileName();
}

QPainter* SmartPrinter::beginPainting()
{
    // A paint device takes one active painter at a time, so the old one must end before the new
    // one starts.
    delete mPainter;
    mPainter = new QPainter(mPrinter);
    return mPainter;
}

bool SmartPrinter::endPainting()
{
    if (!mPainter)
        return false;
    // end() returns false on an inactive painter, so one that is no longer active, or never was,
    // counts as ended.
    const bool ended = !mPainter->isActive() || mPainter->end();
    delete mPainter;
    mPainter = nullptr;
    // Only after the painter is gone, because this may destroy the PDF printer it painted on.
    restoreSettings(false);
    return ended;
}

bool SmartPrinter::isPaperValid() const
{
    if (!mPrinter)
        return false;
    const QRectF paper = mPrinter->paperRect(QPrinter::DevicePixel);
    return paper.width() > 0 && paper.height() > 0;
}

// Square paper is never rotated. A portrait page reported as 3300 x 2550 pixels is.
bool SmartPrinter::isRotated() const
{
    if (!mPrinter)
        return false;
    const QRectF paper = mPrinter->paperRect(QPrinter::DevicePixel);
    if (mPrinter->pageLayout().orientation() == QPageLayout::Portrait)
        return paper.width() > paper.height();
    return paper.height() > paper.width();
}

QRectF SmartPrinter::paperRect() const
{
    if (!mPrinter)
        return QRectF();
    QRectF paper = mPrinter->paperRect(QPrinter::DevicePixel);
    // Only the sides change places; the origin stays. Landscape paper reported as 2550 x 3300
    // becomes 3300 x 2550.
    if (isRotated())
        paper = QRectF(paper.x(), paper.y(), paper.height(), paper.width());
    return paper;
}

QRectF SmartPrinter::pageRect() const
{
    if (!mPrinter)
        return QRectF();
    // The margins are converted at the printer's own resolution to match the paper's pixels: at
    // 600 dpi, 0.25 inch is 150 pixels, so 5100 x 6600 paper with such margins leaves 4800 x 6300.
    const QMargins margins = mPrinter->pageLayout().marginsPixels(mPrinter->resolution());
    const QRectF paper = paperRect();
    return QRectF(paper.x() + margins.left(), paper.y() + margins.top(),
                  paper.width() - margins.left() - margins.right(), paper.height() - margins.top() - margins.bottom());
}

int SmartPrinter::pageSetup(QWidget* parent)
{
    QPageSetupDialog dialog(mPrinter, parent);
    const int result = Dialogs::exec(dialog);
    // An accepted set-up becomes the remembered one, so the restore at the end of a job keeps the
    // user's choice.
    if (result == QDialog::Accepted)
        saveSettings();
    if (!isPaperValid())
        restoreSettings(false);
    return result;
}

void SmartPrinter::printToFile(const QString& fileName)
{
    if (!mPrinter)
        return;
    // Puts mPrinter back on the original first, so that a second file copies that printer and not
    // the previous PDF printer.
    endPrintToFile();
    mPdfPrinter = pdfPrinterLike(*mPrinter, fileName);
    mPrintedFor = mPrinter;
    mPrinter = mPdfPrinter.get();
    gPrintedFor = mPrintedFor;
    gPdfPrinter = mPrinter;
    restoreSettings(true);
}

void SmartPrinter::endPrintToFile()
{
    if (!mPdfPrinter)
        return;
    // Another holder may have begun its own print to file since; its entries must stay.
    if (gPdfPrinter == mPdfPrinter.get()) {
        gPrintedFor = nullptr;
        gPdfPrinter = nullptr;
    }
    // Switched back before the reset, or mPrinter would point to a deleted printer.
    mPrinter = mPrintedFor;
    mPrintedFor = nullptr;
    mPdfPrinter.reset();
}

std::unique_ptr<QPrinter> SmartPrinter::pdfPrinterLike(const QPrinter& printer, const QString& fileName)
{
    auto pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    // Pages are laid out in the device pixels of the printer they were set up for.
    pdf->setResolution(printer.resolution());
    pdf->setFullPage(printer.fullPage());
    pdf->setPageLayout(printer.pageLayout());
    pdf->setDocName(printer.docName());
    pdf->setCreator(printer.creator());
    pdf->setColorMode(printer.colorMode());
    pdf->setPageOrder(printer.pageOrder());
    pdf->setPrintRange(printer.printRange());
    pdf->setFromTo(printer.fromPage(), printer.toPage());
    pdf->setOutputFileName(fileName);
    return pdf;
}

void SmartPrinter::restoreSettings(bool keepOutput)
{
    if (!keepOutput)
        endPrintToFile();
    if (!mPrinter)
        return;
    // A PDF printer keeps its own format and file name; the remembered ones belong to the original
    // printer and would turn the output away from the file.
    if (!keepOutput) {
        mPrinter->setOutputFormat(mSavedOutputFormat);
        mPrinter->setOutputFileName(mSavedOutputFileName);
        mPrinter->setPaperSource(mSavedPaperSource);
    }
    mPrinter->setPageOrientation(mSavedOrientation);
    // A custom id carries no measurements, so that size is rebuilt in inches: from the saved width
    // and height, else from the saved paper rectangle, else with a new printer.
    if (mSavedPaperSize != QPageSize::Custom) {
        mPrinter->setPageSize(QPageSize(mSavedPaperSize));
        return;
    }
    if (mSavedPaperWidth > 0 && mSavedPaperHeight > 0)
        mPrinter->setPageSize(QPageSize(QSizeF(mSavedPaperWidth, mSavedPaperHeight), QPageSize::Inch));
    else if (mSavedPaperRect.width() > 0 && mSavedPaperRect.height() > 0)
        mPrinter->setPageSize(QPageSize(mSavedPaperRect.size(), QPageSize::Inch));
    else
        resetPrinter();
}

void SmartPrinter::resetPrinter()
{
    // The new printer has to go to the main window, which owns the shared one.
    if (!theApplicationWindow)
        return;
    // The painter may be open on the printer that the main window is about to delete.
    delete mPainter;
    mPainter = nullptr;
    QPrinterInfo info = mSavedPrinter;
    if (info.isNull() || info.printerName().isEmpty())
        info = QPrinterInfo::defaultPrinter();
    QPrinter* fresh = info.isNull() ? new QPrinter(QPrinter::HighResolution)
                                    : new QPrinter(info, QPrinter::HighResolution);
    // Must come before saveSettings below, which overwrites the remembered orientation with the
    // new printer's.
    fresh->setPageOrientation(mSavedOrientation);
    fresh->setFullPage(false);
    fresh->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    mPrinter = fresh;
    saveSettings();
    mPrinter = theApplicationWindow->setPrinter(fresh);
}

SmartPrinter::PaperFacts SmartPrinter::paperFacts(QPrinter* printer)
{
    PaperFacts facts;
    facts.printerName = printer->printerName();
    facts.makeAndModel = QPrinterInfo(*printer).makeAndModel();
    facts.inches = printer->paperRect(QPrinter::Inch).size();
    facts.devicePixels = printer->paperRect(QPrinter::DevicePixel).size();
    return facts;
}

bool SmartPrinter::isPaperSuspect(const PaperFacts& facts, QString* details, bool* videoPrinter)
{
    // CUPS queue names are free, so the model the driver reports counts too.
    const QString video = QStringLiteral("Mitsubishi P");
    const bool isVideo = facts.printerName.startsWith(video, Qt::CaseInsensitive)
                         || facts.makeAndModel.startsWith(video, Qt::CaseInsensitive);
    if (videoPrinter)
        *videoPrinter = isVideo;
    const double w = facts.inches.width();
    const double h = facts.inches.height();
    // A zero height makes the ratio infinite: suspect, but shown without a ratio.
    const double ratio = w / h;
    // Both tests must hold, and the limits themselves pass. 3 x 8 inches has ratio 0.375 and is
    // suspect; 3 x 6 has exactly 0.5 and is not; 8.5 x 11 is not narrow. A video printer counts as
    // narrow at any size, so 4 x 11 is suspect there.
    const bool narrow = w < 4.0 || h < 4.0 || isVideo;
    if (!(narrow && (ratio > 2.0 || ratio < 0.5)))
        return false;
    if (details) {
        if (isVideo) {
            *details = QCoreApplication::translate("SmartPrinter", "Paper size: %1x%2")
                           .arg(facts.devicePixels.width(), 0, 'f', 0)
                           .arg(facts.devicePixels.height(), 0, 'f', 0);
        } else {
            *details = QCoreApplication::translate("SmartPrinter", "Paper size: %1x%2 inches\n")
                           .arg(w, 0, 'f', 1)
                           .arg(h, 0, 'f', 1);
            if (h != 0.0)
                *details += QCoreApplication::translate("SmartPrinter", "Aspect ratio: %1").arg(ratio, 0, 'f', 1);
        }
    }
    return true;
}

bool SmartPrinter::checkPaperSize(QPrinter* printer, QWidget* parent)
{
    // The null test has to come first, since paperFacts dereferences the printer.
    if (!printer || !FKSettings().showPrinterPaperSizeWarning())
        return true;
    const PaperFacts facts = paperFacts(printer);
    QString details;
    bool video = false;
    if (!isPaperSuspect(facts, &details, &video))
        return true;
    PrinterPaperSizeDialog dialog(parent);
    dialog.setMessage(QCoreApplication::translate("SmartPrinter",
                                                  "The printer's default paper size is not set up correctly (%1).")
                          .arg(facts.printerName));
    dialog.setDetails(details);
    if (!video)
        dialog.hideInstructions();
    return Dialogs::exec(dialog) == QDialog::Accepted;
}
