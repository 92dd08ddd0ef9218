// The report preview: a tool bar over a read-only view of the report's
// preview document. From here the user changes the report options (which
// rebuilds the report), prints, saves a PDF file and sets up the page.
#pragma once

#include <QDialog>

class ProgressDialog;
class QTextEdit;
class QToolBar;
class QVBoxLayout;
class ReportMaker;

class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    // Formats the preview with the progress dialog, which may be null.
    ReportDialog(ReportMaker* report, ProgressDialog* progress, QWidget* parent = nullptr);
    ~ReportDialog() override;

    QSize sizeHint() const override;

    QTextEdit* textView() const { return mTextView; }
    QToolBar* toolBar() const { return mToolBar; }

public slots:
    void printReport();
    void printReportPDF();
    void printSetup();
    void settingsDlg();

private:
    QTextEdit* mTextView = nullptr;
    QToolBar* mToolBar = nullptr;
    ReportMaker* mReport;
    QVBoxLayout* mLayout = nullptr;
};
