/*
 * Creates the Lanes and Bands pages with this widget as their parent, adds each as a tab of the
 * tabbed base and keeps the pointers for the accessors; the pages do the work themselves.
 */
#include "toolboxes/LaneBandToolBoxWidget.h"

#include "toolboxes/BandToolBoxWidget.h"
#include "toolboxes/LaneToolBoxWidget.h"

LaneBandToolBoxWidget::LaneBandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                             QWidget* parent, Qt::WindowFlags flags)
    : TabbedToolBoxWidget(title, applicationWindow, parent, flags)
{
    mLanes = new LaneToolBoxWidget(tr("Lanes"), applicationWindow, this);
    mBands = new BandToolBoxWidget(tr("Bands"), applicationWindow, this);
    addToolBoxTab(tr("Lanes"), mLanes);
    addToolBoxTab(tr("Bands"), mBands);
}

LaneBandToolBoxWidget::~LaneBandToolBoxWidget() = default;
