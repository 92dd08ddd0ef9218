// The lane-and-band page of the Analysis Table: one table per lane of the
// active document's lane frame, side by side (lanes from left to right) or one
// under the other (top to bottom), in one scroll area. The tables follow every
// change of the frame, scroll the selected lane into view and sort together.
#pragma once

#include "results/DataTableWidget.h"
#include "results/IgnoreCounter.h"
#include "results/LaneTableModel.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class ApplicationWindow;
class DocumentWindow;
class LaneAndBandManager;
class QGridLayout;
class QScrollArea;
class SingleLaneWidget;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class MultiLaneTableWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MultiLaneTableWidget(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);
    ~MultiLaneTableWidget() override;

    void attach(DataTableWidget* table);
    void detach(DataTableWidget* table);
    void documentWindowChanged(DocumentWindow* current, DocumentWindow* previous);
    void toggleOrientation();
    void settingsChanged();

    bool orientation() const { return mLeftToRight; }
    LaneAndBandManager* manager() const;
    QList<SingleLaneWidget*> laneWidgets() const { return mLaneWidgets; }
    int laneCount() const { return mLaneWidgets.size(); }
    QScrollArea* scrollArea() const { return mScrollArea; }
    IgnoreCounter& ignoreCounter() { return mIgnoreCounter; }

signals:
    void showPage(DataTableWidget::EWhichPage page, const QString& text);

public slots:
    void on_dataReload(int frameId);
    void on_currentLaneToTop(int frameId, int laneId);
    void on_tableSorted(int column, Qt::SortOrder order);
    void on_horizontalRangeChanged(int minimum, int maximum);
    void on_verticalRangeChanged(int minimum, int maximum);

private:
    void reloadAll();
    void scrollToSelectedLane();
    void scrollToLane(int frameId, int laneId);
    void addLaneWidget(int index, const OstrelNative::Lane& lane, int frameId, int columnCount, int rowCount);
    void relayout();
    void clear();
    // The shared setup and the longest band list of a new fill of the frame.
    void prepareRebuild(const OstrelNative::LaneFrame& frame);
    int rowsOf(const OstrelNative::Lane& lane) const;
    // Whether the widgets shown are the frame's lanes, one for one.
    bool canRefill(const OstrelNative::LaneFrame& frame) const;
    void refill(const OstrelNative::LaneFrame& frame);
    void connectManager(LaneAndBandManager* manager);
    void disconnectManager();

    ApplicationWindow* mApplicationWindow;
    QPointer<LaneAndBandManager> mManager;
    QList<SingleLaneWidget*> mLaneWidgets;
    QScrollArea* mScrollArea = nullptr;
    QWidget* mContainer = nullptr;
    QGridLayout* mGrid = nullptr;
    bool mLeftToRight = true;
    int mColumnCount = -1;
    int mMaxBandCount = -1;
    IgnoreCounter mIgnoreCounter;
    // Keep the Analysis Table's bottom scroll bar and the hidden one in step.
    QList<QMetaObject::Connection> mScrollConnections;
    // The shared column setup of the current tables.
    std::shared_ptr<const LaneTableSetup> mSetup;
};
