// "Run Test and Compare Results": one row per image a test selects, one column
// per stored run of the test (the newest first), each cell "Pass" or "Fail"
// against the image's expectations as stored now, under two summary rows.
// Run runs the test through the controller and fills the new column as the
// results arrive. Double-clicking a cell opens its image.
#pragma once

#include "harness/ImageItem.h"
#include "harness/TestItem.h"
#include "harness/TestResultItem.h"
#include "harness/TestRunItem.h"

#include <QDialog>
#include <QList>
#include <QMap>

#include <memory>

class ApplicationWindow;
class DocumentWindow;
class ImageDatabase;
class LDTController;
class QTableWidgetItem;

namespace Ui {
class CompareRunDlg;
}

class CompareRunDlg : public QDialog
{
    Q_OBJECT

public:
    // What a result is judged by; the values are the criteria box's data.
    enum ECriteria { All = 1, Lanes = 2, Top = 4, Bottom = 8, TopAndBottom = 16 };

    CompareRunDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~CompareRunDlg() override;

    // Whether a result passes against the image's expectations; the first
    // criteria bit set decides, no known bit fails.
    static bool passes(int criteria, const ImageItem& image, const TestResultItem& result);

signals:
    void startTestRun(const TestItem& test);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);

private slots:
    void on_testComboBox_currentIndexChanged(int index);
    void on_criteriaComboBox_currentIndexChanged(int index);
    void on_runPushButton_clicked();
    void on_resultsTableWidget_itemDoubleClicked(QTableWidgetItem* item);
    void testRunStarted(const TestRunItem& run);
    void imageTestResult(const TestRunItem& run, const TestResultItem& result);
    void testRunComplete(const TestRunItem& run);

private:
    void showTest(const TestItem& test);
    void mapImageRows(const QList<ImageItem>& images);
    void setupImageRows(const QList<ImageItem>& images);
    void setupRunColumns(const QList<TestRunItem>& runs);
    void showRunResults(int column, const QList<TestResultItem>& results);
    int showResult(int row, int column, const TestResultItem& result);
    void selectImageRow(int row);
    QTableWidgetItem* cell(int row, int column);

    std::unique_ptr<Ui::CompareRunDlg> ui;
    ApplicationWindow* mMainWindow;
    LDTController* mController;
    ImageDatabase* mDatabase;
    QList<TestItem> mTests;
    QMap<int, int> mRowMap;
    int mCriteria = All;
    int mResultCount = 0;
};
