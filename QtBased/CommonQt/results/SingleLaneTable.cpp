/*
 * Shows one lane as a fixed-size table and passes label edits on to the document. The cells come
 * from a LaneTableModel, whose setup also gives the font, column width and row height.
 * Construction and refill both go through fill, which loads the lane and puts it back in band
 * order, and applySectionSizes, which takes the sizes from the model's current setup. Edits return
 * through a queued signal to onLabelEdited, which uses the shared IgnoreCounter to keep the
 * resulting refresh from rebuilding the table.
 */
#include "results/SingleLaneTable.h"

#include "results/IgnoreCounter.h"
#include "results/TableEditDelegate.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"

#include "model/Lane.h"

#include <QHeaderView>

SingleLaneTable::SingleLaneTable(ApplicationWindow* applicationWindow, LaneAndBandManager* manager,
                                 LaneAndBandController* controller, IgnoreCounter* ignoreCounter,
                                 const OstrelNative::Lane& lane, int laneIndex, int frameId, int columnCount,
                                 int rowCount, std::shared_ptr<const LaneTableSetup> setup, QWidget* parent)
    : QTableView(parent),
      mApplicationWindow(applicationWindow),
      mLaneIndex(laneIndex),
      mFrameId(frameId),
      mLaneId(lane.id()),
      mColumnCount(columnCount),
      mRowCount(rowCount),
      mController(controller),
      mManager(manager),
      mIgnoreCounter(ignoreCounter)
{
    // Without a shared setup the table builds its own from the manager.
    if (!setup)
        setup = std::make_shared<LaneTableSetup>(manager);
    mModel = new LaneTableModel(std::move(setup), this);
    setModel(mModel);
    // Queued: the edit reaches the document after the view has closed its editor.
    connect(mModel, &LaneTableModel::labelEdited, this, &SingleLaneTable::onLabelEdited, Qt::QueuedConnection);
    // Comes after setModel because the section sizes are read from the model's setup.
    setupHeaders();
    fill(lane);
    updateGeometry();
    // Connected after the first fill, so only later changes of the sort indicator are passed on.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &SingleLaneTable::tableSortedOn);
}

SingleLaneTable::~SingleLaneTable() = default;

void SingleLaneTable::setupHeaders()
{
    // Fixed sections cannot be dragged, so the sizes from the setup hold and minimumSizeHint can
    // rely on them.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    applySectionSizes();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of a delegate; the parent given here deletes it.
    setItemDelegate(new TableEditDelegate(this));
}

void SingleLaneTable::applySectionSizes()
{
    const LaneTableSetup& setup = mModel->setup();
    // The titles were measured in the cell font; the header writes them in it too.
    horizontalHeader()->setFont(setup.font);
    horizontalHeader()->setDefaultSectionSize(setup.columnWidth);
    verticalHeader()->setDefaultSectionSize(setup.rowHeight);
}

void SingleLaneTable::fill(const OstrelNative::Lane& lane, std::shared_ptr<const LaneTableSetup> setup)
{
    // Sorting is off while the rows are replaced. Turning it on again sorts at once by the
    // indicator set just before.
    setSortingEnabled(false);
    mModel->fill(lane, mRowCount, std::move(setup));
    mColumnCount = mModel->columnCount();
    if (mModel->columnCount() > 0) {
        // Not announced: every lane starts in band order.
        const QSignalBlocker blocker(this);
        horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        setSortingEnabled(true);
    }
}

void SingleLaneTable::setRows(bool leftToRight, int columnCount, int rowCount)
{
    mColumnCount = columnCount;
    // With a page row count of 12 and a lane of 5 bands, left to right gives 12 rows and top to
    // bottom gives 5.
    mRowCount = leftToRight ? rowCount : mModel->bandCount();
    mModel->setRowCount(mRowCount);
    updateGeometry();
}

void SingleLaneTable::refill(const OstrelNative::Lane& lane, int laneIndex, int frameId, int rowCount,
                             std::shared_ptr<const LaneTableSetup> setup)
{
    // The ids are renewed along with the cells, because onLabelEdited uses them to address the
    // document.
    mLaneIndex = laneIndex;
    mFrameId = frameId;
    mLaneId = lane.id();
    mRowCount = rowCount;
    fill(lane, std::move(setup));
    // Runs after fill, since a new setup may bring another font or other sizes.
    applySectionSizes();
    updateGeometry();
}

void SingleLaneTable::onLabelEdited(int bandId, const QString& text)
{
    // The pointer turns null when the controller is destroyed; an edit that arrives after that is
    // dropped.
    if (!mController)
        return;
    // The document announces the edit with a refresh that must not rebuild
    // this table. The guard stays armed only when that refresh came: an edit
    // that changed nothing must not swallow the next real refresh.
    mIgnoreCounter->arm();
    mController->setLabel(mFrameId, mLaneId, bandId, text);
    if (!mIgnoreCounter->active && mIgnoreCounter->count == 0)
        mIgnoreCounter->disarm();
}

QSize SingleLaneTable::sizeHint() const { return QAbstractScrollArea::sizeHint(); }

QSize SingleLaneTable::minimumSizeHint() const
{
    // With 4 columns of 80, 10 rows of 20, a header 24 high and no frame, this gives 320 by 224.
    const int width = horizontalHeader()->length() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width()) +
                      2 * frameWidth();
    const int height = verticalHeader()->length() + horizontalHeader()->sizeHint().height() + 2 * frameWidth();
    return QSize(width, height);
}
