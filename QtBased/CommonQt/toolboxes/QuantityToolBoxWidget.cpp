#include "toolboxes/QuantityToolBoxWidget.h"

#include "toolboxes/AbsQuantityToolBoxWidget.h"
#include "toolboxes/RelQuantityToolBoxWidget.h"

#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

QuantityToolBoxWidget::QuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                             QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags)
{
    mTabBar = new QTabBar(this);
    mTabBar->addTab(tr("Relative"));
    mTabBar->addTab(tr("Absolute"));
    mPages = new QStackedWidget(this);
    mRelative = new RelQuantityToolBoxWidget(tr("Relative Quantity"), applicationWindow, this);
    mAbsolute = new AbsQuantityToolBoxWidget(tr("Absolute Quantity"), applicationWindow, this);
    mPages->addWidget(mRelative);
    mPages->addWidget(mAbsolute);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0,
                               style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->addWidget(mTabBar);
    layout->addWidget(mPages);
    connect(mTabBar, &QTabBar::currentChanged, this, &QuantityToolBoxWidget::onTabCurrentChanged);
}

QuantityToolBoxWidget::~QuantityToolBoxWidget() = default;

ToolBoxWidget* QuantityToolBoxWidget::currentToolBox() const
{
    return static_cast<ToolBoxWidget*>(mPages->currentWidget());
}

void QuantityToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    currentToolBox()->activate();
}

void QuantityToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    currentToolBox()->deactivate();
}

void QuantityToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    currentToolBox()->onActiveDocumentChanged(current, previous);
}

void QuantityToolBoxWidget::onTabCurrentChanged(int index)
{
    // A tab is attached only while the page is active and it is shown; the
    // one leaving goes first, as both install a tool of the same id.
    if (isActive()) {
        if (index == 0) {
            mAbsolute->deactivate();
            mRelative->activate();
        } else {
            mRelative->deactivate();
            mAbsolute->activate();
        }
    }
    mPages->setCurrentIndex(index == 0 ? 0 : 1);
}
