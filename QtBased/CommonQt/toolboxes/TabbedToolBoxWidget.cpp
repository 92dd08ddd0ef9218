#include "toolboxes/TabbedToolBoxWidget.h"

#include "widgets/CurrentPageSize.h"

#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

TabbedToolBoxWidget::TabbedToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                                         Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags)
{
    mTabBar = new QTabBar(this);
    mPages = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0,
                               style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->addWidget(mTabBar);
    layout->addWidget(mPages);
    connect(mTabBar, &QTabBar::currentChanged, this, &TabbedToolBoxWidget::onTabCurrentChanged);
    // The page is as large as the tab it shows, not as its largest tab.
    followCurrentPageSize(mPages);
}

TabbedToolBoxWidget::~TabbedToolBoxWidget() = default;

void TabbedToolBoxWidget::addToolBoxTab(const QString& text, ToolBoxWidget* toolBox)
{
    // The stack first: adding the first tab announces it as current.
    mPages->addWidget(toolBox);
    fitStackToCurrentPage(mPages);
    const QSignalBlocker blocker(mTabBar);
    mTabBar->addTab(text);
}

ToolBoxWidget* TabbedToolBoxWidget::currentToolBox() const
{
    return static_cast<ToolBoxWidget*>(mPages->currentWidget());
}

void TabbedToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    currentToolBox()->activate();
}

void TabbedToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    currentToolBox()->deactivate();
}

void TabbedToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    currentToolBox()->onActiveDocumentChanged(current, previous);
}

void TabbedToolBoxWidget::onTabCurrentChanged(int index)
{
    auto* next = static_cast<ToolBoxWidget*>(mPages->widget(index));
    if (!next)
        return;
    // A tab is attached only while the page is active and it is shown; the
    // one leaving goes first, as tabs may install tools of the same id.
    if (isActive() && next != currentToolBox()) {
        currentToolBox()->deactivate();
        next->activate();
    }
    mPages->setCurrentIndex(index);
}
