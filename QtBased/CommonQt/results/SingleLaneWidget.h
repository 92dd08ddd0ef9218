// One lane of the lane-and-band page: a header with the lane's number and
// label above the lane's table.
#pragma once

#include "results/LaneTableModel.h"

#include <QWidget>

#include <memory>

class ApplicationWindow;
class IgnoreCounter;
class LaneAndBandController;
class LaneAndBandManager;
class QLabel;
class SingleLaneTable;

namespace OstrelNative {
class Lane;
}

class SingleLaneWidget : public QWidget
{
    Q_OBJECT

public:
    // The lane is read during the call, and only its id is kept in this widget. A null setup makes
    // the table build its own from the manager.
    SingleLaneWidget(ApplicationWindow* applicationWindow, LaneAndBandManager* manager,
                     LaneAndBandController* controller, IgnoreCounter* ignoreCounter, int laneIndex,
                     const OstrelNative::Lane& lane, int frameId, int columnCount, int rowCount,
                     std::shared_ptr<const LaneTableSetup> setup = nullptr, QWidget* parent = nullptr);
    ~SingleLaneWidget() override;

    void setRows(bool leftToRight, int columnCount, int rowCount);
    // Shows the lane at this place after an edit without building the widget again.
    void refill(int laneIndex, const OstrelNative::Lane& lane, int frameId, int rowCount,
                std::shared_ptr<const LaneTableSetup> setup);
    void sortBy(int column, Qt::SortOrder order);

    // The table and the header are children of this widget and live as long as it does; refill
    // changes their content but not the pointers.
    SingleLaneTable* table() const { return mTable; }
    QLabel* header() const { return mHeader; }
    QString headerText() const { return mHeaderText; }
    int laneIndex() const { return mLaneIndex; }
    int laneId() const { return mLaneId; }
    int frameId() const { return mFrameId; }

signals:
    // A signal despite its name: it repeats the table's tableSortedOn.
    void onTableSorted(int column, Qt::SortOrder order);

private:
    ApplicationWindow* mApplicationWindow;
    IgnoreCounter* mIgnoreCounter;
    QLabel* mHeader = nullptr;
    SingleLaneTable* mTable = nullptr;
    // Copies of what the table also holds; refill must change both, or edits would go to another
    // lane than the header names.
    int mLaneIndex;
    int mLaneId;
    int mFrameId;
    QString mHeaderText;

    // Builds the text from mLaneIndex and the lane's label, so the index must be current first.
    void setHeaderText(const OstrelNative::Lane& lane);
};
