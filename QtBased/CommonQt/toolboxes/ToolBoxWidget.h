// The base of every page of the Analysis Tool Box. A tool box is built once
// with the dock and stays idle until the dock shows and activates it; while
// active it follows the main window's active document window and attaches its
// tools to it (a tool mode of the window's lane frame item, connections to the
// document's managers), and when the user goes back to the selector it is
// deactivated and lets go of the window again.
//
// Tool boxes know document windows only by pointer: what they need of one
// (document, zoom view, the window as a widget) they ask the application
// window for, because the window class lives in the layer above.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QGroupBox;
class QToolButton;

class ApplicationWindow;
class DocumentWindow;
class ZoomViewWidget;
class GraphicsLaneFrameItem;
class ScanDataItem;

class ToolBoxWidget : public QWidget
{
    Q_OBJECT

public:
    // The graphics item type of a lane frame item.
    static constexpr int laneFrameItemType = 66426;

    ToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~ToolBoxWidget() override;

    QString title() const { return mTitle; }
    ApplicationWindow* applicationWindow() const { return mApplicationWindow; }

    // A page its stack hides has no height: a stack asks every page, shown or
    // not, and would otherwise be as tall as its tallest page wherever a text
    // wraps.
    int heightForWidth(int width) const override;

    // Connects to the active-document signal; overrides attach their tools.
    virtual void activate();
    // Removes that connection; overrides leave the window as if the tool box
    // had never been active (mode 0, no mouse tool, no checked button).
    virtual void deactivate();
    bool isActive() const { return mActive; }

    // The lane frame item in the scene of the window's zoom view (the active
    // window for null), or null.
    GraphicsLaneFrameItem* laneFrameItem(DocumentWindow* window = nullptr) const;
    // Sets the item's tool mode, keeping its lane selection; nothing without an item.
    void setLaneFrameToolMode(int mode, DocumentWindow* window = nullptr) const;
    // The tool box button look of the older Windows release; the platform's
    // own look everywhere else, so this does nothing here.
    static void applyButtonStyle(QList<QWidget*> widgets);
    // The style sheet applyButtonStyle would give.
    static QString buttonStyleSheet();
    // Six alignment buttons in one row fit the column, even beside a scroll
    // bar, only without the style's padding around their 16-pixel icons.
    static void compactAlignmentButtons(const QList<QToolButton*>& buttons);
    // A group box keeps more room beside its title than the style draws; a
    // long title would then make its page wider than the column. The box
    // asks for what its contents and its title really take.
    static void fitGroupBoxToTitle(QGroupBox* box);
    // Switches lanes and bands on in the window's document when either is off.
    void showLanesAndBands(DocumentWindow* window) const;

    // The window's document, or null.
    ScanDataItem* documentOf(DocumentWindow* window) const;
    // The window as a widget (parent of progress dialogs), or null.
    QWidget* widgetOf(DocumentWindow* window) const;
    // The window's zoom view; null without an application window.
    ZoomViewWidget* zoomViewOf(DocumentWindow* window) const;
    DocumentWindow* activeDocumentWindow() const;

public slots:
    virtual void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);

private:
    QString mTitle;
    ApplicationWindow* mApplicationWindow = nullptr;
    bool mActive = false;
};
