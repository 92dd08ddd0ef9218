// The Analysis Tool Box: the narrow column at the left of the main window
// through which the user reaches the analysis tool boxes and Auto-Analysis. It
// shows a selector page or one tool box, fades between them, activates the
// tool box it shows and deactivates it when the user goes back, enables its
// pages only while a document window is active, and makes sure a document has
// lanes and bands before the tool boxes that need them.
#pragma once

#include "toolboxes/FaderWidget.h"

#include <QPointer>
#include <QWidget>

class ApplicationWindow;
class DocumentWindow;

class QScrollArea;
class QStackedWidget;
class ToolBoxAnimationWidget;
class ToolBoxSelectorWidget;
class ToolBoxTitleWidget;
class ToolBoxWidget;

class ToolBoxDock : public QWidget
{
    Q_OBJECT

public:
    // The column's width, expanded.
    static constexpr int kColumnWidth = 165;

    explicit ToolBoxDock(ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~ToolBoxDock() override;

    // As wide as the column may be, whatever page it shows: a narrow page is
    // centred in the column rather than narrowing it.
    QSize sizeHint() const override;
    // The whole column, so windows coming and going beside it never squeeze
    // its title and pages; the collapse narrows it through its maximum width.
    QSize minimumSizeHint() const override;

    // 0 the selector, 1 to 6 the tool boxes.
    int currentPage() const;
    // True when the active document has a lane frame with bands, or after an
    // automatic analysis the user agreed to.
    bool ensureLanesAndBands();
    // The automatic analysis of the active document; true when it ran to its end.
    bool runAutoAnalysis(bool skipLanes, bool withMolecularWeight);

    QStackedWidget* outerStack() const { return mOuterStack; }
    QStackedWidget* pages() const { return mPages; }
    ToolBoxTitleWidget* titleBar() const { return mTitleBar; }
    ToolBoxSelectorWidget* selector() const { return mSelector; }
    ToolBoxAnimationWidget* animation() const { return mAnimation; }
    FaderWidget* fader() const { return mFader; }
    // The tool box of a selector id 0 to 5.
    ToolBoxWidget* toolBox(int id) const;

public slots:
    void onToolSelectionChanged(int id);
    void onAutoAnalysisClicked();
    void onBackButtonClicked();
    void onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous);

private:
    // Switches the page stack with a fade from the page shown before.
    void showPage(int index);

    ApplicationWindow* mApplicationWindow = nullptr;
    QStackedWidget* mOuterStack = nullptr;
    QWidget* mContent = nullptr;
    ToolBoxAnimationWidget* mAnimation = nullptr;
    ToolBoxTitleWidget* mTitleBar = nullptr;
    QStackedWidget* mPages = nullptr;
    QScrollArea* mPageScroller = nullptr;
    ToolBoxSelectorWidget* mSelector = nullptr;
    QPointer<FaderWidget> mFader;
};
