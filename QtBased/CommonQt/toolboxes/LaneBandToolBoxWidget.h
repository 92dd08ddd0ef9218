// The "Lane and Bands" page of the Analysis Tool Box: the Lanes and Bands tabs
// over one page stack. The container is what the dock activates; it connects
// itself to the active-document signal and hands everything on to the tab
// that is shown, so only that tab's tools are ever attached.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

class BandToolBoxWidget;
class LaneToolBoxWidget;
class QStackedWidget;
class QTabBar;

class LaneBandToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    LaneBandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneBandToolBoxWidget() override;

    void activate() override;
    void deactivate() override;

    QTabBar* tabBar() const { return mTabBar; }
    LaneToolBoxWidget* laneToolBox() const { return mLanes; }
    BandToolBoxWidget* bandToolBox() const { return mBands; }
    // The tab shown (its page of the stack).
    ToolBoxWidget* currentToolBox() const;

public slots:
    void onTabCurrentChanged(int index);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

private:
    QTabBar* mTabBar = nullptr;
    QStackedWidget* mPages = nullptr;
    LaneToolBoxWidget* mLanes = nullptr;
    BandToolBoxWidget* mBands = nullptr;
};
