#include "toolboxes/LaneBandToolBoxWidget.h"

#include "toolboxes/BandToolBoxWidget.h"
#include "toolboxes/LaneToolBoxWidget.h"

#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

LaneBandToolBoxWidget::LaneBandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                             QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags)
{
    mTabBar = new QTabBar(this);
    mTabBar->addTab(tr("Lanes"));
    mTabBar->addTab(tr("Bands"));
    mPages = new QStackedWidget(this);
    mLanes = new LaneToolBoxWidget(tr("Lanes"), applicationWindow, this);
    mBands = new BandToolBoxWidget(tr("Bands"), applicationWindow, this);
    mPages->addWidget(mLanes);
    mPages->addWidget(mBands);

    auto* layout = new QVBoxLayout(this);
    const int vertical = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    layout->setContentsMargins(0, vertical, 0, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->addWidget(mTabBar);
    layout->addWidget(mPages);
    connect(mTabBar, &QTabBar::currentChanged, this, &LaneBandToolBoxWidget::onTabCurrentChanged);
}

LaneBandToolBoxWidget::~LaneBandToolBoxWidget() = default;

ToolBoxWidget* LaneBandToolBoxWidget::currentToolBox() const
{
    return static_cast<ToolBoxWidget*>(mPages->currentWidget());
}

void LaneBandToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    currentToolBox()->activate();
}

void LaneBandToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    currentToolBox()->deactivate();
}

void LaneBandToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    currentToolBox()->onActiveDocumentChanged(current, previous);
}

void LaneBandToolBoxWidget::onTabCurrentChanged(int index)
{
    // A tab is attached only while the page is active and it is shown.
    if (isActive()) {
        if (index == 0) {
            mBands->deactivate();
            mLanes->activate();
        } else {
            mLanes->deactivate();
            mBands->activate();
        }
    }
    mPages->setCurrentIndex(index == 0 ? 0 : 1);
}
