// The "Quantity Tools" page of the Analysis Tool Box: the Relative and
// Absolute tabs. Both tabs use the same band-click tool, so only the shown
// tab's tool is ever installed.
#pragma once

#include "toolboxes/TabbedToolBoxWidget.h"

class AbsQuantityToolBoxWidget;
class RelQuantityToolBoxWidget;

class QuantityToolBoxWidget : public TabbedToolBoxWidget
{
    Q_OBJECT

public:
    QuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~QuantityToolBoxWidget() override;

    RelQuantityToolBoxWidget* relativeToolBox() const { return mRelative; }
    AbsQuantityToolBoxWidget* absoluteToolBox() const { return mAbsolute; }

private:
    RelQuantityToolBoxWidget* mRelative = nullptr;
    AbsQuantityToolBoxWidget* mAbsolute = nullptr;
};
