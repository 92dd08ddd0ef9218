// Holds the main window's shared printer for one print, preview, PDF or page
// set-up. It remembers the printer's settings when it is made, re-creates the
// printer at high resolution when the driver reports a paper it cannot use,
// gives out the painter of a print job and puts the remembered settings back
// afterwards. It converts paper and page rectangles to device pixels with the
// orientation corrected.
//
// A PDF is never written by the shared printer itself: each PDF file gets a
// printer of its own that carries the shared printer's page set-up. The
// toolkit's PDF engine keeps a failed write (a full disk) inside its printer,
// and a printer that once failed writes no whole PDF again.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QWidget;

class SmartPrinter
{
public:
    explicit SmartPrinter(QPrinter* printer);
    // Ends a painter still open; restores nothing and never deletes the printer.
    virtual ~SmartPrinter();

    SmartPrinter(const SmartPrinter&) = delete;
    SmartPrinter& operator=(const SmartPrinter&) = delete;

    QPrinter* printer() const { return mPrinter; }

    // Starts a print job; the caller checks isActive on the painter and calls
    // endPainting in every case.
    QPainter* beginPainting();
    // Ends the job and returns the printer to its remembered settings. False
    // when the painter did not end cleanly (or there was no job).
    bool endPainting();

    bool isPaperValid() const;
    // The driver's paper rectangle disagrees with the orientation.
    bool isRotated() const;
    // In device pixels.
    QRectF paperRect() const;
    // The printable part of the paper, in device pixels.
    QRectF pageRect() const;

    // The page set-up dialog on the printer; its result code.
    int pageSetup(QWidget* parent);
    // Until restoreSettings(false), this holder prints into a PDF file on a
    // printer of its own with the remembered page set-up; holders made
    // meanwhile for the same printer print there too.
    void printToFile(const QString& fileName);
    // Without keepOutput, also ends a print to file: the holder is back on
    // the printer it was made for, which the file never changed.
    void restoreSettings(bool keepOutput);
    // A new high-resolution printer for the remembered one (or the default),
    // handed to the main window, which deletes the old one.
    void resetPrinter();

    // What the paper check looks at.
    struct PaperFacts
    {
        QString printerName;
        QString makeAndModel;
        QSizeF inches;
        QSizeF devicePixels;
    };
    static PaperFacts paperFacts(QPrinter* printer);
    // Whether the paper looks like a narrow strip; details receives the text
    // the warning shows and videoPrinter whether the printer is one of the
    // video printers whose default paper is such a strip.
    static bool isPaperSuspect(const PaperFacts& facts, QString* details, bool* videoPrinter);
    // Warns about a narrow default paper unless the user silenced it; false
    // when the user chose not to go on printing.
    static bool checkPaperSize(QPrinter* printer, QWidget* parent);

    // A new printer writing PDF into fileName, with the page set-up,
    // resolution, document name and page range of printer.
    static std::unique_ptr<QPrinter> pdfPrinterLike(const QPrinter& printer, const QString& fileName);

private:
    void saveSettings();
    void endPrintToFile();

    QPrinter* mPrinter;
    // While printing to a file: the PDF's own printer (mPrinter points to it)
    // and the printer the holder was made for.
    std::unique_ptr<QPrinter> mPdfPrinter;
    QPrinter* mPrintedFor = nullptr;
    QPainter* mPainter = nullptr;
    QPrinterInfo mSavedPrinter;
    QPrinter::OutputFormat mSavedOutputFormat = QPrinter::NativeFormat;
    QPageSize::PageSizeId mSavedPaperSize = QPageSize::Custom;
    QPrinter::PaperSource mSavedPaperSource = QPrinter::Auto;
    QPageLayout::Orientation mSavedOrientation = QPageLayout::Portrait;
    double mSavedPaperWidth = -1.0;
    double mSavedPaperHeight = -1.0;
    QRectF mSavedPaperRect;
    QString mSavedOutputFileName;
};
