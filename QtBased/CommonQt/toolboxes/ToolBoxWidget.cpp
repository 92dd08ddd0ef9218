/*
 * Keeps a tool box page connected to the main window's active-document signal while it is active,
 * and gives derived pages null-tolerant lookups from a document window to its document, view and
 * lane frame item. The lookups go through the application window, and without one they return null
 * and activation does nothing. The tool mode and display helpers build on those lookups, so they
 * quietly do nothing when a step finds no object. The remaining helpers only adjust the look and
 * size of buttons and group boxes.
 */
#include "toolboxes/ToolBoxWidget.h"

#include "document/DisplaySettings.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include <QGraphicsScene>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <algorithm>

ToolBoxWidget::ToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                             Qt::WindowFlags flags)
    : QWidget(parent, flags), mTitle(title), mApplicationWindow(applicationWindow)
{
}

ToolBoxWidget::~ToolBoxWidget() = default;

void ToolBoxWidget::activate()
{
    // A second call must not connect again, or the slot would run twice for one change of window.
    if (mActive || !mApplicationWindow)
        return;
    mActive = true;
    // The connection is made by name, so a changed signature shows up only as a warning at run
    // time. The slot is virtual, which means an override in a derived page receives the call.
    connect(mApplicationWindow, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), this,
            SLOT(onActiveDocumentChanged(DocumentWindow*,DocumentWindow*)));
}

void ToolBoxWidget::deactivate()
{
    if (!mActive || !mApplicationWindow)
        return;
    mActive = false;
    disconnect(mApplicationWindow, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), this,
               SLOT(onActiveDocumentChanged(DocumentWindow*,DocumentWindow*)));
}

// Does nothing here; pages that attach to a window override it.
void ToolBoxWidget::onActiveDocumentChanged(DocumentWindow*, DocumentWindow*)
{
}

DocumentWindow* ToolBoxWidget::activeDocumentWindow() const
{
    return mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
}

ScanDataItem* ToolBoxWidget::documentOf(DocumentWindow* window) const
{
    return window && mApplicationWindow ? mApplicationWindow->documentOf(window) : nullptr;
}

QWidget* ToolBoxWidget::widgetOf(DocumentWindow* window) const
{
    return window && mApplicationWindow ? mApplicationWindow->widgetOf(window) : nullptr;
}

ZoomViewWidget* ToolBoxWidget::zoomViewOf(DocumentWindow* window) const
{
    // A null window is passed on to the application window here, while documentOf and widgetOf
    // stop at it.
    return mApplicationWindow ? mApplicationWindow->zoomViewOf(window) : nullptr;
}

GraphicsLaneFrameItem* ToolBoxWidget::laneFrameItem(DocumentWindow* window) const
{
    if (!window)
        window = activeDocumentWindow();
    if (!window || !mApplicationWindow)
        return nullptr;
    ZoomViewWidget* view = zoomViewOf(window);
    QGraphicsScene* scene = view ? view->scene() : nullptr;
    if (!scene)
        return nullptr;
    // The scene lists its topmost item first, so with several lane frame items the topmost is
    // returned. The cast is unchecked and relies on the type number belonging to that class alone.
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() == laneFrameItemType)
            return static_cast<GraphicsLaneFrameItem*>(item);
    }
    return nullptr;
}

void ToolBoxWidget::setLaneFrameToolMode(int mode, DocumentWindow* window) const
{
    if (GraphicsLaneFrameItem* item = laneFrameItem(window))
        item->setToolMode(mode, -1);
}

int ToolBoxWidget::heightForWidth(int width) const
{
    // isHidden() rather than !isVisible(): a page that was not hidden itself still reports its
    // height while its parent is not yet shown. The -1 means that the height does not depend on
    // the width.
    return isHidden() ? -1 : QWidget::heightForWidth(width);
}

QString ToolBoxWidget::buttonStyleSheet()
{
    return QStringLiteral("QPushButton:hover {border-color: #f8b230;}"
                          "QPushButton { border: 1px solid #003c74;border-radius: 4px; background-color: "
                          "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f6f7fa, stop: 1 #dadbde); "
                          "min-height: 20px; min-width: 80px;}"
                          "QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                          "stop: 0 #828f9c, stop: 1 #919ba4);\tborder-color: #000000;}"
                          "QPushButton:checked { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                          "stop: 0 #828f9c, stop: 1 #919ba4); border: 1px inset #000000;}"
                          "QPushButton:default { border-color: navy;}");
}

void ToolBoxWidget::applyButtonStyle(QList<QWidget*> widgets)
{
    // Only the older Windows release drew plain push buttons too flat to show
    // a checked tool; this program runs where the platform style shows it.
    Q_UNUSED(widgets);
}

void ToolBoxWidget::compactAlignmentButtons(const QList<QToolButton*>& buttons)
{
    for (QToolButton* button : buttons)
        button->setFixedSize(22, 22);
}

void ToolBoxWidget::fitGroupBoxToTitle(QGroupBox* box)
{
    if (!box || !box->layout())
        return;
    // The box's own function for filling this option is protected, so the fields the style needs
    // to place the label are set by hand.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title with as much room on its right as on its left.
    const int title = label.left() + label.width() + label.left();
    // An explicit minimum overrides the one the box would compute, so the contents must be counted
    // in. A label at 9 with width 120 needs 138; contents of 110 leave 138, contents of 200 raise
    // it to 200.
    box->setMinimumWidth(std::max(title, box->layout()->totalMinimumSize().width()));
}

void ToolBoxWidget::showLanesAndBands(DocumentWindow* window) const
{
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    // This is a copy, so the changes take effect only through setDisplaySettings, which is skipped
    // when both are already on.
    DisplaySettings settings = document->displaySettings();
    if (settings.showLanes && settings.showBands)
        return;
    settings.showLanes = true;
    settings.showBands = true;
    document->setDisplaySettings(settings);
}
