/*
 * Shows a test's stored runs as a table, with one row per image, one column per run and two
 * summary rows on top, and starts new runs. showTest rebuilds the whole table from the database,
 * and mRowMap then links an image id to its row for everything that fills or selects cells. During
 * a run the controller's signals drive the dialog: the start rebuilds the table, each finished
 * image refreshes column 0, and the end enables the controls again. Pass or fail is not read from
 * the database but worked out from mCriteria whenever a cell is filled.
 */
#include "harness/CompareRunDlg.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"

#include "ui_CompareRunDlg.h"

#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidgetItem>

namespace {

// Rows 0 and 1 hold the summaries, so image i of the list sits in row i + 2.
const int kFirstImageRow = 2;

void makeBold(QTableWidgetItem* item)
{
    QFont font = item->font();
    font.setWeight(QFont::Bold);
    item->setFont(font);
}

} // namespace

// The controller is dereferenced at once for its database, so it must not be null. The main window
// may be null; the dialog then does not follow the active document.
CompareRunDlg::CompareRunDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent,
                             Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::CompareRunDlg>()), mMainWindow(mainWindow),
      mController(controller), mDatabase(controller->database())
{
    ui->setupUi(this);
    QTableWidget* table = ui->resultsTableWidget;
    table->setCornerButtonEnabled(false);
    table->setWordWrap(false);
    table->setSortingEnabled(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);

    const std::pair<const char*, int> criteria[] = {
        {"All", All}, {"Lanes", Lanes}, {"Top", Top}, {"Bottom", Bottom}, {"Top & Bottom", TopAndBottom}};
    {
        // Signals are held back while the list fills, so the slot that stores mCriteria does not
        // run here and mCriteria keeps its initial value.
        const QSignalBlocker blocker(ui->criteriaComboBox);
        for (const auto& [text, value] : criteria)
            ui->criteriaComboBox->addItem(QString::fromLatin1(text), value);
    }

    // Qt can carry these types through a queued connection only once they are registered.
    qRegisterMetaType<TestRunItem>("TestRunItem");
    qRegisterMetaType<TestResultItem>("TestResultItem");
    connect(mController, &LDTController::testRunStarted, this, &CompareRunDlg::testRunStarted);
    connect(mController, &LDTController::imageTestComplete, this, &CompareRunDlg::imageTestResult);
    connect(mController, &LDTController::testRunComplete, this, &CompareRunDlg::testRunComplete);
    if (mMainWindow)
        connect(mMainWindow, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), this,
                SLOT(onActiveDocumentChanged(DocumentWindow*,DocumentWindow*)));

    // mTests has to be filled before the combo box, because the first addItem runs the slot that
    // looks its test up in mTests.
    mTests = mDatabase->tests();
    // Adding the first test selects it, which shows its table.
    for (const TestItem& test : mTests)
        ui->testComboBox->addItem(test.name());
    // Without a test there is nothing to run.
    ui->runPushButton->setEnabled(!mTests.isEmpty());
}

CompareRunDlg::~CompareRunDlg() = default;

// Judges one result against the image's targets. The Max limit is the smaller number and both
// limits count as inside: with Max 10 and Min 20, positions 10 and 15 pass and 25 fails. For an
// image with no expected lanes the frame criteria pass whatever the position, but All still asks
// for both positions and the lane count. A criterion that matches none of the tests fails.
bool CompareRunDlg::passes(int criteria, const ImageItem& image, const TestResultItem& result)
{
    const float top = result.topFramePos();
    const float bottom = result.bottomFramePos();
    const bool lanes = result.numLanes() == image.numLanes();
    const bool topInside = image.frameTopMax() <= top && top <= image.frameTopMin();
    const bool bottomInside = image.frameBottomMax() <= bottom && bottom <= image.frameBottomMin();
    const bool noLanesExpected = image.numLanes() == 0;
    if (criteria & All)
        return lanes && topInside && bottomInside;
    if (criteria & Lanes)
        return lanes;
    if (criteria & Top)
        return topInside || noLanesExpected;
    if (criteria & Bottom)
        return bottomInside || noLanesExpected;
    if (criteria & TopAndBottom)
        return (topInside && bottomInside) || noLanesExpected;
    return false;
}

// ---------------------------------------------------------------- slots

void CompareRunDlg::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    ScanDataItem* document = current && mMainWindow ? mMainWindow->documentOf(current) : nullptr;
    if (!document)
        return;
    const ImageItem image = mDatabase->imageByPath(document->filePath());
    if (!mRowMap.contains(image.id()))
        return;
    const int row = mRowMap.value(image.id());
    // The path kept in the row's header must match too, not just the image id, before the row is
    // taken as this document's.
    QTableWidgetItem* header = ui->resultsTableWidget->verticalHeaderItem(row);
    if (!header || header->data(Qt::UserRole).toString() != document->filePath())
        return;
    mController->onActiveDocumentChanged(current, previous);
    selectImageRow(row);
}

void CompareRunDlg::on_testComboBox_currentIndexChanged(int index)
{
    // The index is -1 when the combo box has no entry, so it is checked before use.
    if (index >= 0 && index < mTests.size())
        showTest(mTests.at(index));
}

// Judges the stored results anew under the chosen criterion by rebuilding the table; no test is
// run again. mCriteria must be set first, as the rebuild reads it.
void CompareRunDlg::on_criteriaComboBox_currentIndexChanged(int index)
{
    mCriteria = ui->criteriaComboBox->itemData(index).toInt();
    on_testComboBox_currentIndexChanged(ui->testComboBox->currentIndex());
}

void CompareRunDlg::on_runPushButton_clicked()
{
    const int index = ui->testComboBox->currentIndex();
    if (index < 0 || index >= mTests.size())
        return;
    // Both controls are disabled before events are processed, so a waiting click cannot start a
    // second run or change the test. testRunComplete enables them again.
    ui->testComboBox->setEnabled(false);
    ui->runPushButton->setEnabled(false);
    QCoreApplication::processEvents();
    const TestItem test = mTests.at(index);
    mController->runTest(test);
}

void CompareRunDlg::on_resultsTableWidget_itemDoubleClicked(QTableWidgetItem* item)
{
    if (!item)
        return;
    // The image is found through the path in the row's header, so a double click on any run's cell
    // in a row opens the same image.
    QTableWidgetItem* header = ui->resultsTableWidget->verticalHeaderItem(item->row());
    const QString path = header ? header->data(Qt::UserRole).toString() : QString();
    mController->openImage(mDatabase->imageByPath(path));
}

void CompareRunDlg::testRunStarted(const TestRunItem& run)
{
    ui->progressBar->setEnabled(true);
    ui->progressBar->reset();
    ui->progressBar->setMinimum(0);
    mResultCount = 0;
    // The table comes first because the progress maximum is taken from its row count: 12 images
    // make 14 rows and a maximum of 12.
    showTest(mDatabase->testOfRun(run));
    ui->progressBar->setMaximum(qMax(0, ui->resultsTableWidget->rowCount() - kFirstImageRow));
    QCoreApplication::processEvents();
}

// The result passed in is not used. All results of the run are read from the database again, so
// the cells and both summaries agree, but a result appears only if it is stored by the time this
// signal arrives.
void CompareRunDlg::imageTestResult(const TestRunItem& run, const TestResultItem&)
{
    ++mResultCount;
    ui->progressBar->setValue(mResultCount);
    // Column 0 belongs to the run in progress: the table was rebuilt at its
    // start with the newest run first.
    showRunResults(0, mDatabase->testResults(run));
    QCoreApplication::processEvents();
}

void CompareRunDlg::testRunComplete(const TestRunItem&)
{
    ui->testComboBox->setEnabled(true);
    // Without a test the run button stays off, as it does after construction.
    ui->runPushButton->setEnabled(!mTests.isEmpty());
    ui->progressBar->setEnabled(false);
}

// ---------------------------------------------------------------- the table

void CompareRunDlg::showTest(const TestItem& test)
{
    QTableWidget* table = ui->resultsTableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(0);
    const QList<ImageItem> images = mDatabase->imagesWithTags(test.tags());
    mapImageRows(images);
    setupImageRows(images);
    setupRunColumns(mDatabase->testRuns(test));
    table->viewport()->update();
}

// The map is emptied first, so ids of the test shown before cannot lead to a row of this one.
void CompareRunDlg::mapImageRows(const QList<ImageItem>& images)
{
    mRowMap.clear();
    for (int i = 0; i < images.size(); ++i)
        mRowMap.insert(images.at(i).id(), i + kFirstImageRow);
}

void CompareRunDlg::setupImageRows(const QList<ImageItem>& images)
{
    QTableWidget* table = ui->resultsTableWidget;
    table->setRowCount(images.size() + kFirstImageRow);
    QStringList labels = {QStringLiteral("Summary #"), QStringLiteral("Summary %")};
    for (const ImageItem& image : images)
        labels << image.baseName();
    // Setting the labels creates the header items, so the loop below finds one for every row.
    table->setVerticalHeaderLabels(labels);
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* header = table->verticalHeaderItem(row);
        makeBold(header);
        // The path is stored on image rows only; the shown label is just the base name.
        // onActiveDocumentChanged and the double-click slot read it back from here.
        if (row >= kFirstImageRow)
            header->setData(Qt::UserRole, images.at(row - kFirstImageRow).path());
    }
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void CompareRunDlg::setupRunColumns(const QList<TestRunItem>& runs)
{
    QTableWidget* table = ui->resultsTableWidget;
    // There is at least one column even without runs, which then carries the heading "None".
    table->setColumnCount(qMax(1, runs.size()));
    if (runs.isEmpty()) {
        auto* header = new QTableWidgetItem(QStringLiteral("None"));
        makeBold(header);
        table->setHorizontalHeaderItem(0, header);
    }
    for (int k = 0; k < runs.size(); ++k) {
        auto* header = new QTableWidgetItem(
            QStringLiteral("%1").arg(runs.at(k).timeOfRun().toString(QStringLiteral("MMM-dd-yy hh:mm"))));
        makeBold(header);
        table->setHorizontalHeaderItem(k, header);
        showRunResults(k, mDatabase->testResults(runs.at(k)));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Returns the item at a cell and creates it on first use. The table owns the item, so callers
// change it but must not delete it.
QTableWidgetItem* CompareRunDlg::cell(int row, int column)
{
    QTableWidget* table = ui->resultsTableWidget;
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

// Fills one run's column and its two summary cells. Images without a result get no cell and are
// not counted, so during a run the summary covers only the images finished so far.
void CompareRunDlg::showRunResults(int column, const QList<TestResultItem>& results)
{
    int passed = 0;
    int total = 0;
    for (const TestResultItem& result : results) {
        // Images that no longer match the test's selection are not counted.
        if (!mRowMap.contains(result.imageKey()))
            continue;
        ++total;
        passed += showResult(mRowMap.value(result.imageKey()), column, result);
    }
    // A run without countable results shows 0.0% instead of dividing by zero. With 7 passes out of
    // 9 the cells read 7/9 and 77.8%.
    const double percent = total > 0 ? 100.0 * passed / total : 0.0;
    cell(0, column)->setText(QStringLiteral("%1/%2").arg(passed).arg(total));
    cell(1, column)->setText(QStringLiteral("%1%").arg(percent, 0, 'f', 1));
}

// Writes the verdict, puts targets and measured values in the tooltip, and returns 1 or 0 so that
// the caller can add up the passes.
int CompareRunDlg::showResult(int row, int column, const TestResultItem& result)
{
    const ImageItem image = mDatabase->imageOfResult(result);
    const bool pass = passes(mCriteria, image, result);
    QTableWidgetItem* item = cell(row, column);
    item->setText(pass ? QStringLiteral("Pass") : QStringLiteral("Fail"));
    // Each arg() call fills the lowest-numbered place still open, so the calls must stay in the
    // order of %1 to %8.
    item->setToolTip(QStringLiteral("Top Target:\t%1-%2 \tTop Result:\t%3\nBottom Target:\t%4-%5 \tBottom "
                                    "Result:\t%6\nLanes Target:\t%7 \tLanes Result:\t%8")
                         .arg(image.frameTopMax(), 0, 'f', 1)
                         .arg(image.frameTopMin(), 0, 'f', 1)
                         .arg(result.topFramePos(), 0, 'f', 1)
                         .arg(image.frameBottomMax(), 0, 'f', 1)
                         .arg(image.frameBottomMin(), 0, 'f', 1)
                         .arg(result.bottomFramePos(), 0, 'f', 1)
                         .arg(image.numLanes())
                         .arg(result.numLanes()));
    return pass ? 1 : 0;
}

void CompareRunDlg::selectImageRow(int row)
{
    QTableWidget* table = ui->resultsTableWidget;
    table->clearSelection();
    // The range covers the row across all runs. setupRunColumns keeps at least one column, so the
    // last index is never below 0.
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, table->columnCount() - 1), true);
}
