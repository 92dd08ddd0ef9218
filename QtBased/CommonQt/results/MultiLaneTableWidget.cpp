/*
 * Fills a grid inside a scroll area with one table widget per lane and keeps it in step with the
 * manager's lane frame. Control runs through on_dataReload: a negative id empties the page, a
 * frame that matches the widgets shown is refilled in place, and another frame is built anew.
 * Changes of document, orientation or settings first reload with -1, so that no old widget is left
 * to refill. Sizes are worked out by relayout, and the scroll bars' range signals then bring the
 * selected lane into view. The lane widgets share one column setup and one ignore counter with the
 * page.
 */
#include "results/MultiLaneTableWidget.h"

#include "results/LaneTableModel.h"
#include "results/SingleLaneTable.h"
#include "results/SingleLaneWidget.h"
#include "results/TableSettings.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include "model/Lane.h"
#include "model/LaneFrame.h"

#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

MultiLaneTableWidget::MultiLaneTableWidget(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent), mApplicationWindow(applicationWindow), mLeftToRight(TableSettings::laneBandOrientation())
{
    setWindowTitle(tr("Lane and Band Data"));

    mContainer = new QWidget;
    mGrid = new QGridLayout(mContainer);
    mGrid->setContentsMargins(0, 0, 0, 0);
    mGrid->setSpacing(0);

    mScrollArea = new QScrollArea(this);
    mScrollArea->setBackgroundRole(QPalette::Light);
    mScrollArea->setFrameShape(QFrame::NoFrame);
    mScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The Analysis Table's own bar below the tabs scrolls sideways.
    mScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the container. It is not set to resize its widget, so
    // relayout has to give the container its size.
    mScrollArea->setWidget(mContainer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mScrollArea);

    // A range changes once the container has its new size. A scroll tried before that is cut off
    // at the old maximum, so these slots scroll to the selected lane again.
    connect(mScrollArea->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &MultiLaneTableWidget::on_horizontalRangeChanged);
    connect(mScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MultiLaneTableWidget::on_verticalRangeChanged);
}

MultiLaneTableWidget::~MultiLaneTableWidget() = default;

LaneAndBandManager* MultiLaneTableWidget::manager() const { return mManager.data(); }

void MultiLaneTableWidget::connectManager(LaneAndBandManager* manager)
{
    // Nothing is disconnected here: callers run disconnectManager first, or the old manager's
    // signals would still arrive. The pointer is a QPointer and turns null if the manager is
    // destroyed.
    mManager = manager;
    if (!manager)
        return;
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &MultiLaneTableWidget::on_dataReload);
    connect(manager, &LaneAndBandManager::laneSelected, this, &MultiLaneTableWidget::on_currentLaneToTop);
}

void MultiLaneTableWidget::disconnectManager()
{
    if (mManager)
        mManager->disconnect(this);
    mManager = nullptr;
}

void MultiLaneTableWidget::clear()
{
    // The widgets leave the grid before they are deleted at once, so pointers from laneWidgets()
    // are dead after this. The two counts go to -1 until prepareRebuild sets them.
    for (SingleLaneWidget* widget : mLaneWidgets)
        mGrid->removeWidget(widget);
    qDeleteAll(mLaneWidgets);
    mLaneWidgets.clear();
    mColumnCount = -1;
    mMaxBandCount = -1;
}

void MultiLaneTableWidget::on_dataReload(int frameId)
{
    // Each lane widget is given this same counter. When it swallows a call, the tables stay
    // exactly as they are.
    if (mIgnoreCounter.swallow())
        return;
    // A negative id, a missing manager and an id the manager doesn't know all give a null frame;
    // the branches below tell them apart.
    const OstrelNative::LaneFrame* frame = frameId >= 0 && mManager ? mManager->findLaneFrame(frameId) : nullptr;
    // An edit that keeps the frame's lane count refills the lane widgets in
    // place: building thirty table views again is what made every edit slow.
    if (frame && canRefill(*frame)) {
        refill(*frame);
        return;
    }
    clear();
    if (frameId < 0) {
        // With no widgets left this shrinks the container to 0 by 0, so no empty scroll range
        // remains.
        relayout();
        emit showPage(DataTableWidget::MessagePage, tr("No analysis data available"));
        updateGeometry();
        return;
    }
    if (!mManager) {
        updateGeometry();
        return;
    }
    // Override cursors are stacked, so this one needs its restore below; a return added in between
    // would leave the busy cursor on.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!frame) {
        emit showPage(DataTableWidget::MessagePage, tr("No analysis data available"));
    } else {
        const auto& lanes = frame->lanes();
        // Must run before the loop: clear() has just set the counts to -1, and the loop passes on
        // mColumnCount and, through rowsOf, mMaxBandCount.
        prepareRebuild(*frame);
        // The container stays hidden while it fills, so nothing lays out 30 times.
        mContainer->setUpdatesEnabled(false);
        for (std::size_t i = 0; i < lanes.size(); ++i)
            addLaneWidget(static_cast<int>(i), *lanes[i], frameId, mColumnCount, rowsOf(*lanes[i]));
        relayout();
        mContainer->setUpdatesEnabled(true);
        emit showPage(DataTableWidget::LaneAndBandPage, QString());
    }
    QApplication::restoreOverrideCursor();
    updateGeometry();
}

void MultiLaneTableWidget::prepareRebuild(const OstrelNative::LaneFrame& frame)
{
    mSetup = std::make_shared<LaneTableSetup>(mManager.data());
    mColumnCount = BandAttributes::kColumnCount;
    // Counting starts from 0 on each fill, so the maximum also falls when the longest lane loses
    // bands.
    mMaxBandCount = 0;
    for (const auto& lane : frame.lanes())
        mMaxBandCount = std::max(mMaxBandCount, static_cast<int>(lane->bands().size()));
}

// Side by side, the tables share one row count so that their rows line up; stacked, each has just
// its own. Lanes with 3, 7 and 5 bands get 7, 7 and 7 rows from left to right, but 3, 7 and 5 from
// top to bottom.
int MultiLaneTableWidget::rowsOf(const OstrelNative::Lane& lane) const
{
    return mLeftToRight ? mMaxBandCount : static_cast<int>(lane.bands().size());
}

// Only the number of lanes and the frame id are compared. Lanes that were changed or reordered
// still pass, because refill hands each widget its lane again by position. A page without widgets
// never passes.
bool MultiLaneTableWidget::canRefill(const OstrelNative::LaneFrame& frame) const
{
    if (mLaneWidgets.isEmpty() || mLaneWidgets.size() != static_cast<int>(frame.lanes().size()))
        return false;
    for (SingleLaneWidget* widget : mLaneWidgets)
        if (widget->frameId() != frame.id())
            return false;
    return true;
}

// Needs canRefill to have said yes: the lanes are indexed by widget position without a bounds
// check.
void MultiLaneTableWidget::refill(const OstrelNative::LaneFrame& frame)
{
    prepareRebuild(frame);
    const auto& lanes = frame.lanes();
    mContainer->setUpdatesEnabled(false);
    for (int i = 0; i < mLaneWidgets.size(); ++i) {
        SingleLaneWidget* widget = mLaneWidgets.at(i);
        widget->refill(i, *lanes[static_cast<std::size_t>(i)], frame.id(), rowsOf(*lanes[static_cast<std::size_t>(i)]),
                       mSetup);
        widget->setRows(mLeftToRight, mColumnCount, rowsOf(*lanes[static_cast<std::size_t>(i)]));
        // relayout puts each widget into the grid again, so it gives up its old cell first.
        mGrid->removeWidget(widget);
    }
    relayout();
    mContainer->setUpdatesEnabled(true);
    emit showPage(DataTableWidget::LaneAndBandPage, QString());
    updateGeometry();
}

void MultiLaneTableWidget::addLaneWidget(int index, const OstrelNative::Lane& lane, int frameId, int columnCount,
                                         int rowCount)
{
    // Without a manager or a document the widget is built with a null controller.
    LaneAndBandController* controller =
        mManager && mManager->document() ? mManager->document()->laneAndBandController() : nullptr;
    // The container is the parent, but the widget has no place in the grid until relayout runs.
    auto* widget = new SingleLaneWidget(mApplicationWindow, mManager.data(), controller, &mIgnoreCounter, index, lane,
                                        frameId, columnCount, rowCount, mSetup, mContainer);
    widget->setRows(mLeftToRight, columnCount, rowCount);
    mLaneWidgets.append(widget);
    connect(widget, &SingleLaneWidget::onTableSorted, this, &MultiLaneTableWidget::on_tableSorted);
}

void MultiLaneTableWidget::relayout()
{
    mGrid->setSizeConstraint(QLayout::SetNoConstraint);
    // A minimum size left on the container would keep the resize below from making it smaller.
    mContainer->setMinimumSize(0, 0);
    int width = 0, height = 0;
    for (int i = 0; i < mLaneWidgets.size(); ++i) {
        SingleLaneWidget* widget = mLaneWidgets.at(i);
        const QSize size = widget->minimumSizeHint();
        // Tables 200 wide and 90, 150 and 120 high make a container of 600 by 150 side by side, or
        // 200 by 360 stacked. When stacked, the first table alone sets the width.
        if (mLeftToRight) {
            mGrid->addWidget(widget, 0, i);
            width += size.width();
            height = std::max(height, size.height());
        } else {
            mGrid->addWidget(widget, i, 0);
            height += size.height();
            if (i == 0)
                width = size.width();
        }
        // A child created under a parent that is already visible stays hidden until it is shown.
        widget->show();
    }
    mContainer->resize(width, height);
    mGrid->setSizeConstraint(QLayout::SetDefaultConstraint);
    mScrollArea->updateGeometry();
}

void MultiLaneTableWidget::reloadAll()
{
    if (!mManager) {
        emit showPage(DataTableWidget::MessagePage, tr("No analysis data available"));
        return;
    }
    // The ids are gathered first, so no frame pointer is held while the reloads run. With several
    // frames each reload replaces the tables of the one before.
    QList<int> ids;
    for (int i = 0; i < mManager->laneFrameCount(); ++i)
        if (const OstrelNative::LaneFrame* frame = mManager->laneFrame(i))
            ids << frame->id();
    for (int id : ids)
        on_dataReload(id);
    scrollToSelectedLane();
}

void MultiLaneTableWidget::documentWindowChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The old document's tables go while its manager is still connected; only then is the manager
    // let go.
    on_dataReload(-1);
    if (previous && mManager)
        disconnectManager();
    if (!current)
        return;
    ScanDataItem* document = mApplicationWindow ? mApplicationWindow->documentOf(current) : nullptr;
    disconnectManager();
    connectManager(document ? document->laneAndBandManager() : nullptr);
    reloadAll();
}

void MultiLaneTableWidget::attach(DataTableWidget* table)
{
    on_dataReload(-1);
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    if (window) {
        ScanDataItem* document = mApplicationWindow->documentOf(window);
        disconnectManager();
        connectManager(document ? document->laneAndBandManager() : nullptr);
        reloadAll();
    }
    if (!table)
        return;
    QScrollBar* hidden = mScrollArea->horizontalScrollBar();
    QScrollBar* bottom = table->bottomScrollBar();
    // The range is copied before the value, because a scroll bar cuts its value to the range it
    // has.
    bottom->setRange(hidden->minimum(), hidden->maximum());
    bottom->setPageStep(hidden->pageStep());
    bottom->setValue(hidden->value());
    for (const auto& connection : mScrollConnections)
        disconnect(connection);
    // The bars drive each other without looping, since setValue signals only a value that really
    // changed. The connections are kept because they join other objects and detach has to undo
    // them one by one.
    mScrollConnections = {
        connect(bottom, &QScrollBar::valueChanged, hidden, &QScrollBar::setValue),
        connect(hidden, &QScrollBar::rangeChanged, table, &DataTableWidget::setScrollBarRange),
        connect(hidden, &QScrollBar::valueChanged, bottom, &QScrollBar::setValue),
    };
}

void MultiLaneTableWidget::detach(DataTableWidget* table)
{
    Q_UNUSED(table);
    on_dataReload(-1);
    disconnectManager();
    for (const auto& connection : mScrollConnections)
        disconnect(connection);
    mScrollConnections.clear();
}

void MultiLaneTableWidget::toggleOrientation()
{
    mLeftToRight = !mLeftToRight;
    TableSettings::setLaneBandOrientation(mLeftToRight);
    // Emptying the page first makes canRefill fail, so the tables are built for the new
    // orientation and not refilled.
    on_dataReload(-1);
    reloadAll();
}

void MultiLaneTableWidget::settingsChanged()
{
    on_dataReload(-1);
    reloadAll();
}

void MultiLaneTableWidget::on_currentLaneToTop(int frameId, int laneId)
{
    if (mIgnoreCounter.swallow())
        return;
    if (!TableSettings::exportShowSelected())
        return;
    // If either id is -1, both are replaced by the manager's selection. If that is -1 too, nothing
    // scrolls.
    if ((frameId == -1 || laneId == -1) && mManager) {
        int32_t frame = -1, lane = -1;
        mManager->selectedLane(frame, lane);
        frameId = frame;
        laneId = lane;
    }
    if (frameId != -1 && laneId != -1)
        scrollToLane(frameId, laneId);
}

// Goes through the slot, so the ignore counter and the setting hold for this scroll as well.
void MultiLaneTableWidget::scrollToSelectedLane() { on_currentLaneToTop(-1, -1); }

void MultiLaneTableWidget::scrollToLane(int frameId, int laneId)
{
    QScrollBar* horizontal = mScrollArea->horizontalScrollBar();
    QScrollBar* vertical = mScrollArea->verticalScrollBar();
    horizontal->repaint();
    vertical->repaint();
    // Both offsets add up the widgets before the wanted one, and the orientation picks which is
    // used. With tables 200 wide, the third lane scrolls to 400. A lane that isn't found moves
    // nothing.
    int width = 0, height = 0;
    for (SingleLaneWidget* widget : mLaneWidgets) {
        if (widget->frameId() == frameId && widget->laneId() == laneId) {
            if (mLeftToRight) {
                horizontal->setValue(width);
                vertical->setValue(0);
            } else {
                vertical->setValue(height);
                horizontal->setValue(0);
            }
            return;
        }
        width += widget->width();
        height += widget->height();
    }
}

void MultiLaneTableWidget::on_tableSorted(int column, Qt::SortOrder order)
{
    for (SingleLaneWidget* widget : mLaneWidgets) {
        if (widget == sender())
            continue;
        // Blocked, or sortBy could signal a sort of its own and bring each table back into this
        // slot.
        const QSignalBlocker blocker(widget);
        widget->sortBy(column, order);
    }
}

void MultiLaneTableWidget::on_horizontalRangeChanged(int minimum, int maximum)
{
    Q_UNUSED(minimum);
    if (!mLeftToRight)
        return;
    // Scrolls only once the range has nearly caught up with the tables. Ten tables 200 wide give
    // an extent of 1999, so a maximum below 1599.2 is taken as not ready. A maximum of 0 means
    // there is nothing to scroll.
    int extent = -1;
    for (SingleLaneWidget* widget : mLaneWidgets) {
        extent += widget->width();
        if (0.8 * extent > maximum)
            return;
    }
    if (maximum != 0)
        scrollToSelectedLane();
}

void MultiLaneTableWidget::on_verticalRangeChanged(int minimum, int maximum)
{
    Q_UNUSED(minimum);
    if (mLeftToRight)
        return;
    // The same test on heights for stacked tables: five of 100 give 499, so the maximum must reach
    // 399.2.
    int extent = -1;
    for (SingleLaneWidget* widget : mLaneWidgets) {
        extent += widget->height();
        if (0.8 * extent > maximum)
            return;
    }
    if (maximum != 0)
        scrollToSelectedLane();
}
