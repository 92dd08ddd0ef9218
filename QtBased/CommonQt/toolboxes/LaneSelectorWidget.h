// The lane choice of the band detection dialog: all lanes of a frame, or one
// lane picked by its number, preselected on the lane selected in the image.
#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QRadioButton;
class ScanDataItem;

class LaneSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    LaneSelectorWidget(ScanDataItem* document, int32_t frameId, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());

    bool isAllLanes() const;
    // The id of the chosen lane; -1 when the list is empty.
    int selectedLaneId() const;

    QRadioButton* allLanesButton() const { return mAllLanes; }
    QRadioButton* singleLaneButton() const { return mSingleLane; }
    QComboBox* laneCombo() const { return mLanes; }

public slots:
    void onAllLanes();
    void onSingleLane();

private:
    QRadioButton* mAllLanes = nullptr;
    QRadioButton* mSingleLane = nullptr;
    QComboBox* mLanes = nullptr;
};
