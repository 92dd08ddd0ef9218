// The image report of one scan document. It builds two lists of report
// elements from the report options, one for the printed report and one for
// the on-screen preview, formats each into a rich-text document of its own,
// prints the print document on the shared printer, saves it as a PDF file and
// hands the preview to the report preview window.
#pragma once

#include "settings/ReportSettings.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

class ApplicationWindow;
class DocumentWindow;
class ProgressDialog;
class ProtocolSettings;
class QPrinter;
class QTextDocument;
class QWidget;
class ReportElementIF;
class ScanDataItem;

class ReportMaker : public QObject
{
    Q_OBJECT

public:
    // Without a protocol the report copies the document's own and shows the
    // gel image as the document window shows it. The progress dialog may be null.
    ReportMaker(ScanDataItem* document, DocumentWindow* documentWindow, ProtocolSettings* protocol,
                ProgressDialog* progress);
    ~ReportMaker() override;

    QString name() const { return mName; }

    // The report owns the element from then on.
    void addPrintElement(ReportElementIF* element);
    void addPreviewElement(ReportElementIF* element);

    // Runs the preview window modally; it closes the progress dialog first.
    void showReportDialog(ProgressDialog* progress);
    // False with the reason in error when nothing was printed because of a
    // fault; a cancelled print dialog is no fault. The progress dialog is not used.
    bool print(bool showDialog, QString& error, ProgressDialog* progress, QWidget* parent);
    // Writes the print report to a PDF file, whole or not at all; false with
    // the reason in error when the file could not be written.
    bool printPdf(const QString& fileName, ProgressDialog* progress, double increment, QString* error = nullptr);
    // The formatted preview; formatted again only after the lists were rebuilt.
    QTextDocument* previewDocument(ProgressDialog* progress);
    // Builds both lists anew from the options in the store.
    void rebuild(ProgressDialog* progress);

    // What the report's elements read.
    ScanDataItem* document() const { return mDocument; }
    ApplicationWindow* mainWindow() const { return mMainWindow; }
    DocumentWindow* documentWindow() const { return mDocumentWindow; }
    QPrinter* printer() const { return mPrinter; }
    ProtocolSettings* protocol() const { return mProtocol; }
    bool ownsProtocol() const { return mOwnsProtocol; }
    const ReportSettings& settings() const { return mSettings; }
    double progressIncrement() const { return mProgressIncrement; }
    double progressValue() const { return mProgressValue; }
    void setProgressValue(double value) { mProgressValue = value; }
    int laneTotal() const { return mLaneTotal; }
    const QList<ReportElementIF*>& printElements() const { return mPrintElements; }
    const QList<ReportElementIF*>& previewElements() const { return mPreviewElements; }
    // Null until the print report was first formatted.
    QTextDocument* printDocument() const { return mPrintDocument; }

    // The text of one step shown, and the progress advanced by one increment.
    void progressStep(ProgressDialog* progress, const QString& text);

private:
    void loadSettings();
    void buildReport(ProgressDialog* progress);
    void clearElements();
    void setupDocument(QTextDocument* document);
    void formatDocument(const QList<ReportElementIF*>& elements, QTextDocument*& document, ProgressDialog* progress,
                        ProgressDialog* elementProgress);
    void formatPrintDocument(ProgressDialog* progress);
    void formatPreviewDocument(ProgressDialog* progress);
    bool savePdf(const QString& fileName, ProgressDialog* progress, double increment, QString* error);

    ScanDataItem* mDocument;
    ApplicationWindow* mMainWindow;
    DocumentWindow* mDocumentWindow;
    QString mName;
    QPrinter* mPrinter = nullptr;
    ProtocolSettings* mProtocol = nullptr;
    bool mOwnsProtocol = false;
    ReportSettings mSettings;
    QList<ReportElementIF*> mPrintElements;
    QList<ReportElementIF*> mPreviewElements;
    QTextDocument* mPrintDocument = nullptr;
    QTextDocument* mPreviewDocument = nullptr;
    QFont mCurrentFont;
    QFont mPrintFont;
    QFont mPreviewFont;
    bool mNeedsFormat = false;
    double mProgressIncrement = 0.0;
    double mProgressValue = 0.0;
    int mLaneTotal = 0;
};
