/*
 * Changes the size policies of a stack's pages so that only the current one counts in the stack's
 * size, and can repeat this on page changes.
 */
#include "widgets/CurrentPageSize.h"

#include <QObject>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QVariant>

namespace {

// Where a page keeps its own policy while it is hidden.
const char* const kOwnPolicy = "ownSizePolicy";

} // namespace

void fitStackToCurrentPage(QStackedWidget* stack)
{
    if (!stack)
        return;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        // Saved on the first pass only: a later pass would read Ignored back from a hidden page
        // and lose the page's own policy.
        if (!page->property(kOwnPolicy).isValid())
            page->setProperty(kOwnPolicy, QVariant::fromValue(page->sizePolicy()));
        const QSizePolicy own = page->property(kOwnPolicy).value<QSizePolicy>();
        if (i == stack->currentIndex()) {
            page->setSizePolicy(own);
        } else {
            QSizePolicy ignored = own;
            ignored.setHorizontalPolicy(QSizePolicy::Ignored);
            ignored.setVerticalPolicy(QSizePolicy::Ignored);
            page->setSizePolicy(ignored);
        }
    }
    // Makes the layout around the stack ask for its size again.
    stack->updateGeometry();
}

void followCurrentPageSize(QStackedWidget* stack)
{
    if (!stack)
        return;
    fitStackToCurrentPage(stack);
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, [stack] { fitStackToCurrentPage(stack); });
}
