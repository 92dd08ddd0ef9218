// The "Lane and Bands" page of the Analysis Tool Box: the Lanes and Bands tabs.
#pragma once

#include "toolboxes/TabbedToolBoxWidget.h"

class BandToolBoxWidget;
class LaneToolBoxWidget;

class LaneBandToolBoxWidget : public TabbedToolBoxWidget
{
    Q_OBJECT

public:
    LaneBandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneBandToolBoxWidget() override;

    LaneToolBoxWidget* laneToolBox() const { return mLanes; }
    BandToolBoxWidget* bandToolBox() const { return mBands; }

private:
    LaneToolBoxWidget* mLanes = nullptr;
    BandToolBoxWidget* mBands = nullptr;
};
