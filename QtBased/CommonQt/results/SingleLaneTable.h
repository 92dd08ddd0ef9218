// The table of one lane: one row per band, one column per displayed band
// attribute, as large as its content (the page scrolls, never the table). The
// band label cells are editable; an edit becomes one undo step of the document.
#pragma once

#include "results/LaneTableModel.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class ApplicationWindow;
class IgnoreCounter;
class LaneAndBandController;
class LaneAndBandManager;

namespace OstrelNative {
class Lane;
}

class SingleLaneTable : public QTableView
{
    Q_OBJECT

public:
    SingleLaneTable(ApplicationWindow* applicationWindow, LaneAndBandManager* manager,
                    LaneAndBandController* controller, IgnoreCounter* ignoreCounter, const OstrelNative::Lane& lane,
                    int laneIndex, int frameId, int columnCount, int rowCount,
                    std::shared_ptr<const LaneTableSetup> setup, QWidget* parent = nullptr);
    ~SingleLaneTable() override;

    // Left to right, every lane shows the page's row count; top to bottom,
    // its own bands only.
    void setRows(bool leftToRight, int columnCount, int rowCount);

    LaneTableModel* laneModel() const { return mModel; }
    int laneIndex() const { return mLaneIndex; }
    int laneId() const { return mLaneId; }
    int frameId() const { return mFrameId; }
    int bandCount() const { return mModel->bandCount(); }

    QSize sizeHint() const override;
    // The whole content: every column and every row with the header.
    QSize minimumSizeHint() const override;

signals:
    void tableSortedOn(int column, Qt::SortOrder order);

public slots:
    // Hands the edited label to the document.
    void onLabelEdited(int bandId, const QString& text);
    // Shows another lane, or the same lane after an edit, in this view: the
    // cells, titles and section sizes come anew, the view itself stays.
    void refill(const OstrelNative::Lane& lane, int laneIndex, int frameId, int rowCount,
                std::shared_ptr<const LaneTableSetup> setup);

private:
    void setupHeaders();
    void applySectionSizes();
    void fill(const OstrelNative::Lane& lane, std::shared_ptr<const LaneTableSetup> setup = nullptr);

    ApplicationWindow* mApplicationWindow;
    int mLaneIndex;
    int mFrameId;
    int mLaneId;
    int mColumnCount;
    int mRowCount;
    QPointer<LaneAndBandController> mController;
    QPointer<LaneAndBandManager> mManager;
    IgnoreCounter* mIgnoreCounter;
    LaneTableModel* mModel = nullptr;
};
