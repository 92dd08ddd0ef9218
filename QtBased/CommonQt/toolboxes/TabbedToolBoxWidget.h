// A page of the Analysis Tool Box made of tabs over one page stack, each tab
// a tool box of its own. The container is what the dock activates; it
// connects itself to the active-document signal and hands everything on to
// the tab that is shown, so only that tab's tools are ever attached.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

class QStackedWidget;
class QTabBar;

class TabbedToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    TabbedToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~TabbedToolBoxWidget() override;

    void activate() override;
    void deactivate() override;

    QTabBar* tabBar() const { return mTabBar; }
    // The tab shown (its page of the stack).
    ToolBoxWidget* currentToolBox() const;

public slots:
    void onTabCurrentChanged(int index);
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

protected:
    // Adds a tab showing the tool box, which becomes this page's child.
    void addToolBoxTab(const QString& text, ToolBoxWidget* toolBox);

private:
    QTabBar* mTabBar = nullptr;
    QStackedWidget* mPages = nullptr;
};
