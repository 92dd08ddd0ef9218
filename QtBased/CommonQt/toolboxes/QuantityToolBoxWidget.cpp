/*
 * Builds the two quantity tool boxes and hands them to the tabbed base class, which receives each
 * as a tab.
 */
#include "toolboxes/QuantityToolBoxWidget.h"

#include "toolboxes/AbsQuantityToolBoxWidget.h"
#include "toolboxes/RelQuantityToolBoxWidget.h"

QuantityToolBoxWidget::QuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                             QWidget* parent, Qt::WindowFlags flags)
    : TabbedToolBoxWidget(title, applicationWindow, parent, flags)
{
    // Both pages get this widget as parent, so Qt's ownership covers them and the destructor needs
    // no deletes. Relative is added first.
    mRelative = new RelQuantityToolBoxWidget(tr("Relative Quantity"), applicationWindow, this);
    mAbsolute = new AbsQuantityToolBoxWidget(tr("Absolute Quantity"), applicationWindow, this);
    addToolBoxTab(tr("Relative"), mRelative);
    addToolBoxTab(tr("Absolute"), mAbsolute);
}

QuantityToolBoxWidget::~QuantityToolBoxWidget() = default;
