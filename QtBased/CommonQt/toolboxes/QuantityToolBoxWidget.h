// The "Quantity Tools" page of the Analysis Tool Box: the Relative and
// Absolute tabs over one page stack. The container is what the dock
// activates; it connects itself to the active-document signal and hands
// everything on to the tab that is shown. Both tabs use the same band-click
// tool, so only the shown tab's tool is ever installed.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

class AbsQuantityToolBoxWidget;
class QStackedWidget;
class QTabBar;
class RelQuantityToolBoxWidget;

class QuantityToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    QuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~QuantityToolBoxWidget() override;

    void activate() override;
    void deactivate() override;

    QTabBar* tabBar() const { return mTabBar; }
    RelQuantityToolBoxWidget* relativeToolBox() const { return mRelative; }
    AbsQuantityToolBoxWidget* absoluteToolBox() const { return mAbsolute; }
    // The tab shown (its page of the stack).
    ToolBoxWidget* currentToolBox() const;

public slots:
    void onTabCurrentChanged(int index);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

private:
    QTabBar* mTabBar = nullptr;
    QStackedWidget* mPages = nullptr;
    RelQuantityToolBoxWidget* mRelative = nullptr;
    AbsQuantityToolBoxWidget* mAbsolute = nullptr;
};
