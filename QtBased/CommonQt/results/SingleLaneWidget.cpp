/*
 * Stacks a header label above a SingleLaneTable and keeps both on the same lane. The lane index,
 * lane id and frame id are held here as well as in the table, so refill updates the two together.
 * Sorting by the user travels up from the table as onTableSorted, and sortBy sends a sort down to
 * it.
 */
#include "results/SingleLaneWidget.h"

#include "results/SingleLaneTable.h"

#include "model/Lane.h"

#include <QLabel>
#include <QVBoxLayout>

SingleLaneWidget::SingleLaneWidget(ApplicationWindow* applicationWindow, LaneAndBandManager* manager,
                                   LaneAndBandController* controller, IgnoreCounter* ignoreCounter, int laneIndex,
                                   const OstrelNative::Lane& lane, int frameId, int columnCount, int rowCount,
                                   std::shared_ptr<const LaneTableSetup> setup, QWidget* parent)
    : QWidget(parent),
      mApplicationWindow(applicationWindow),
      mIgnoreCounter(ignoreCounter),
      mLaneIndex(laneIndex),
      mLaneId(lane.id()),
      mFrameId(frameId)
{
    mTable = new SingleLaneTable(applicationWindow, manager, controller, ignoreCounter, lane, laneIndex, frameId,
                                 columnCount, rowCount, std::move(setup), this);
    // Without a frame the table adds nothing around its content, so it sits flush under the
    // header.
    mTable->setFrameShape(QFrame::NoFrame);

    mHeader = new QLabel(this);
    // Needs mHeader and mLaneIndex to be set already.
    setHeaderText(lane);
    mHeader->setStyleSheet(QStringLiteral(
        "QLabel {background: #316ac5; color: white; border: 1px solid grey; border-radius: 4px; padding: 2px }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mHeader);
    layout->addWidget(mTable);

    connect(mTable, &SingleLaneTable::tableSortedOn, this, &SingleLaneWidget::onTableSorted);
}

SingleLaneWidget::~SingleLaneWidget() = default;

void SingleLaneWidget::setHeaderText(const OstrelNative::Lane& lane)
{
    // The index counts from 0 and the title from 1: index 0 with the label Control reads "Lane 1 -
    // Control", and without a label "Lane 1".
    mHeaderText = tr("Lane %1").arg(mLaneIndex + 1);
    const QString label = QString::fromStdWString(lane.label());
    if (!label.isEmpty())
        mHeaderText += QStringLiteral(" - ") + label;
    if (mHeader->text() != mHeaderText)
        mHeader->setText(mHeaderText);
}

void SingleLaneWidget::refill(int laneIndex, const OstrelNative::Lane& lane, int frameId, int rowCount,
                              std::shared_ptr<const LaneTableSetup> setup)
{
    mLaneIndex = laneIndex;
    mLaneId = lane.id();
    mFrameId = frameId;
    // Follows the new index, which the text is built from.
    setHeaderText(lane);
    mTable->refill(lane, laneIndex, frameId, rowCount, std::move(setup));
    updateGeometry();
}

void SingleLaneWidget::setRows(bool leftToRight, int columnCount, int rowCount)
{
    mTable->setRows(leftToRight, columnCount, rowCount);
    updateGeometry();
}

// When this moves the table's sort indicator, onTableSorted is emitted just as for a click, so a
// receiver that calls sortBy must expect the signal again.
void SingleLaneWidget::sortBy(int column, Qt::SortOrder order) { mTable->sortByColumn(column, order); }
