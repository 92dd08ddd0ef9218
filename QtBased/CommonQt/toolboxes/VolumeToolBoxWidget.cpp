/*
 * Lets the user draw, align and configure volumes in the active document window. Attaching a
 * window installs or reuses an image handler on its view, makes the volume items editable and
 * follows the document's volume manager; detaching undoes the handler, cursor, drag mode and
 * editing. The handler id and the manager are held for one window at a time, so the old window
 * must be detached before the next is attached. Settings travel one way as undo commands, and come
 * back through the manager's signal, which refreshes the controls.
 */
#include "toolboxes/VolumeToolBoxWidget.h"

#include "ui_VolumeToolBoxWidget.h"

#include "document/DisplaySettings.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "document/VolumeUndo.h"
#include "controllers/VolumeImageHandler.h"
#include "toolboxes/QuantityCombos.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include <QToolButton>
#include <QButtonGroup>
#include <QCursor>
#include <QPixmap>
#include <QSignalBlocker>

VolumeToolBoxWidget::VolumeToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                         QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::VolumeToolBoxWidget>())
{
    // This also connects the on_<widget>_<signal> slots by name, so renaming a widget or a slot
    // breaks the link without a compile error.
    ui->setupUi(this);
    compactAlignmentButtons({ui->alignLeftButton, ui->alignHCenterButton, ui->alignRightButton, ui->alignTopButton,
                             ui->alignVCenterButton, ui->alignBottomButton});
    // At most one add button is checked, but none may be: the tool box keeps
    // them apart itself.
    mAddGroup = new QButtonGroup(this);
    mAddGroup->setExclusive(false);
    mAddGroup->addButton(ui->rectangleButton);
    mAddGroup->addButton(ui->roundButton);
    mAddGroup->addButton(ui->freehandButton);
    // This group stays exclusive, Qt's default, so checking one background button unchecks the
    // other; updateQuantityControls relies on it.
    mBackgroundGroup = new QButtonGroup(this);
    mBackgroundGroup->addButton(ui->localButton);
    mBackgroundGroup->addButton(ui->globalButton);
    // The units come with the first document attached.
    fillQuantityRegressionCombo(ui->regComboBox, 0);
    applyButtonStyle({ui->rectangleButton, ui->roundButton, ui->freehandButton});
}

VolumeToolBoxWidget::~VolumeToolBoxWidget() = default;

// ---------------------------------------------------------------- attachment

void VolumeToolBoxWidget::activate()
{
    // The base class only reports later changes of window, so the window that is already active is
    // attached here.
    ToolBoxWidget::activate();
    if (DocumentWindow* window = activeDocumentWindow())
        attachDocumentWindow(window);
}

void VolumeToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    // This must come before the detaching: it sets the handler back to selecting, and finds it
    // through mHandlerId, which detachDocumentWindow clears.
    uncheckAddButtons(nullptr);
    if (DocumentWindow* window = activeDocumentWindow())
        detachDocumentWindow(window);
}

void VolumeToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The order matters. Detaching uses the stored handler id and then clears it together with the
    // manager, so run second it would remove what had just been set up for the new window.
    if (previous)
        detachDocumentWindow(previous);
    if (current)
        attachDocumentWindow(current);
    for (QAbstractButton* button : mAddGroup->buttons())
        button->setEnabled(current != nullptr);
}

void VolumeToolBoxWidget::attachDocumentWindow(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    ZoomViewWidget* view = zoomViewOf(window);
    if (!document || !view)
        return;
    setLaneFrameToolMode(12, window);

    // A view that already has this handler keeps it; a missing one, or one of another class under
    // that id, makes the cast null and a new handler is created.
    auto* handler = dynamic_cast<VolumeImageHandler*>(view->handler(VolumeImageHandler::kToolId));
    if (!handler) {
        handler = new VolumeImageHandler;
        handler->init(applicationWindow(), view, document);
        view->addHandler(handler);
    }
    // Stored before a tool is chosen below, because setVolumeTool looks the handler up by this id.
    mHandlerId = handler->id();
    // A reused handler may already be connected, and the unique connection keeps the slot from
    // running twice.
    connect(handler, &VolumeImageHandler::selectionChanged, this, &VolumeToolBoxWidget::onVolumeSelectionChanged,
            Qt::UniqueConnection);
    // The selection the window already has decides the align buttons until it changes.
    onVolumeSelectionChanged(document->volumeController()->selectedVolumes(view->scene()).count());

    // An add button stays checked when the user switches windows, so the newly attached window
    // takes over the same drawing tool.
    if (ui->rectangleButton->isChecked())
        setVolumeTool(window, VolumeImageHandler::DrawRectangle);
    else if (ui->roundButton->isChecked())
        setVolumeTool(window, VolumeImageHandler::DrawRound);
    else if (ui->freehandButton->isChecked())
        setVolumeTool(window, VolumeImageHandler::DrawFreehand);

    view->setRubberBandSelectionMode(Qt::IntersectsItemShape);
    view->setDragMode(QGraphicsView::RubberBandDrag);
    document->volumeController()->setVolumeItemsEditable(true);

    // Only one manager is followed at a time, even if a window is attached again without being
    // detached first.
    if (mManager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = document->volumeManager();
    connect(mManager, &VolumeManager::volumeModified, this, &VolumeToolBoxWidget::onVolumeModified);
    updateQuantityControls(document);

    DisplaySettings settings = document->displaySettings();
    // Labels are switched on only along with hidden volumes; if volumes already show, a label
    // setting that is off stays off.
    if (!settings.showVolumes) {
        settings.showVolumes = true;
        settings.showVolumesLabel = true;
        document->setDisplaySettings(settings);
    }
}

void VolumeToolBoxWidget::detachDocumentWindow(DocumentWindow* window)
{
    if (!window)
        return;
    setLaneFrameToolMode(0, window);
    ZoomViewWidget* view = zoomViewOf(window);
    if (view) {
        // The id is the one remembered from the last attachment, so nothing is removed when no
        // handler was installed.
        if (mHandlerId != kNoHandler)
            view->removeHandler(mHandlerId);
        view->viewport()->unsetCursor();
        view->setDragMode(QGraphicsView::NoDrag);
    }
    mHandlerId = kNoHandler;
    if (ScanDataItem* document = documentOf(window))
        document->volumeController()->setVolumeItemsEditable(false);
    if (mManager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = nullptr;
    setAlignButtonsEnabled(false);
}

// ---------------------------------------------------------------- add buttons

void VolumeToolBoxWidget::setVolumeTool(DocumentWindow* window, int tool)
{
    ZoomViewWidget* view = zoomViewOf(window);
    if (!view)
        return;
    // Without a matching handler the cast gives null and only the cursor below changes.
    if (auto* handler = dynamic_cast<VolumeImageHandler*>(view->handler(mHandlerId)))
        handler->tool = tool;
    switch (tool) {
    case VolumeImageHandler::DrawRectangle:
        view->viewport()->setCursor(QCursor(QPixmap(QStringLiteral(":/commonQt/AddRectVolCursor.png")), 0, 0));
        break;
    case VolumeImageHandler::DrawRound:
        view->viewport()->setCursor(QCursor(QPixmap(QStringLiteral(":/commonQt/AddRoundVolCursor.png")), 0, 0));
        break;
    case VolumeImageHandler::DrawFreehand:
        // The hot spot lies at the left edge, 31 pixels down, whereas the other two cursors point
        // with their top left corner.
        view->viewport()->setCursor(QCursor(QPixmap(QStringLiteral(":/commonQt/FreehandVolCursor.png")), 0, 31));
        break;
    case VolumeImageHandler::Select:
        view->viewport()->unsetCursor();
        break;
    default:
        break;
    }
}

void VolumeToolBoxWidget::uncheckAddButtons(QAbstractButton* keep)
{
    // The tool goes back to selecting first, even when a button is kept; addButtonClicked sets the
    // new tool afterwards.
    if (DocumentWindow* window = activeDocumentWindow())
        setVolumeTool(window, VolumeImageHandler::Select);
    for (QAbstractButton* button : mAddGroup->buttons()) {
        if (button != keep)
            button->setChecked(false);
    }
}

void VolumeToolBoxWidget::addButtonClicked(QAbstractButton* button, int tool)
{
    uncheckAddButtons(button);
    DocumentWindow* window = activeDocumentWindow();
    // The click has already toggled the button. A first click finds it checked and sets the tool;
    // a second finds it unchecked, so the selecting tool set just above remains and drawing ends.
    if (button->isChecked() && window)
        setVolumeTool(window, tool);
}

void VolumeToolBoxWidget::on_rectangleButton_clicked()
{
    addButtonClicked(ui->rectangleButton, VolumeImageHandler::DrawRectangle);
}

void VolumeToolBoxWidget::on_roundButton_clicked()
{
    addButtonClicked(ui->roundButton, VolumeImageHandler::DrawRound);
}

void VolumeToolBoxWidget::on_freehandButton_clicked()
{
    addButtonClicked(ui->freehandButton, VolumeImageHandler::DrawFreehand);
}

// ---------------------------------------------------------------- alignment

void VolumeToolBoxWidget::setAlignButtonsEnabled(bool enabled)
{
    for (QWidget* button : {ui->alignLeftButton, ui->alignHCenterButton, ui->alignRightButton, ui->alignTopButton,
                            ui->alignVCenterButton, ui->alignBottomButton})
        button->setEnabled(enabled);
}

void VolumeToolBoxWidget::onVolumeSelectionChanged(int count)
{
    // Aligning takes at least two volumes: a count of 1 disables the buttons, 2 enables them.
    setAlignButtonsEnabled(count > 1);
}

// The modes 0 to 5 are left, horizontal centre, right, top, vertical centre and bottom, as the
// slots below pass them. Without an active window the document is null and nothing happens.
void VolumeToolBoxWidget::align(int mode)
{
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    ZoomViewWidget* view = zoomViewOf(window);
    if (document && view)
        document->volumeController()->alignVolumes(view->scene(), mode);
}

void VolumeToolBoxWidget::on_alignLeftButton_clicked()
{
    align(0);
}

void VolumeToolBoxWidget::on_alignHCenterButton_clicked()
{
    align(1);
}

void VolumeToolBoxWidget::on_alignRightButton_clicked()
{
    align(2);
}

void VolumeToolBoxWidget::on_alignTopButton_clicked()
{
    align(3);
}

void VolumeToolBoxWidget::on_alignVCenterButton_clicked()
{
    align(4);
}

void VolumeToolBoxWidget::on_alignBottomButton_clicked()
{
    align(5);
}

// ---------------------------------------------------------------- settings

void VolumeToolBoxWidget::pushSetting(int value, int kind)
{
    ScanDataItem* document = documentOf(activeDocumentWindow());
    if (!document)
        return;
    // The kind decides how the value is read: a background method, a combo box index, or 0 and 1
    // for the origin check box. Nothing is written to the manager directly here, so the change
    // goes through the document's undo handling.
    document->pushUndoCommand(new VolumeUndo(value, static_cast<VolumeUndo::EVolumeCommand>(kind)));
}

void VolumeToolBoxWidget::on_localButton_clicked()
{
    pushSetting(VolumeManager::LocalBackground, VolumeUndo::ChangeBackgroundMethod);
}

void VolumeToolBoxWidget::on_globalButton_clicked()
{
    pushSetting(VolumeManager::GlobalBackground, VolumeUndo::ChangeBackgroundMethod);
}

void VolumeToolBoxWidget::on_unitsComboBox_currentIndexChanged(int index)
{
    // Unlike the clicked signals of the buttons, this one also fires when code changes the index.
    pushSetting(index, VolumeUndo::ChangeQuantityUnits);
}

void VolumeToolBoxWidget::on_regComboBox_currentIndexChanged(int index)
{
    pushSetting(index, VolumeUndo::ChangeRegressionMethod);
}

void VolumeToolBoxWidget::on_originCheckBox_clicked(bool checked)
{
    pushSetting(checked ? 1 : 0, VolumeUndo::ChangeRegressionOrigin);
}

void VolumeToolBoxWidget::onVolumeModified(int)
{
    // The controls are read again from the active document, whatever the signal's argument says.
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        updateQuantityControls(document);
}

void VolumeToolBoxWidget::updateQuantityControls(ScanDataItem* document)
{
    if (!document)
        return;
    const VolumeManager* manager = document->volumeManager();
    // A method other than GlobalBackground shows as local. setChecked emits no clicked, so this
    // refresh pushes no undo command for the background.
    if (manager->backgroundMethod() == VolumeManager::GlobalBackground)
        ui->globalButton->setChecked(true);
    else
        ui->localButton->setChecked(true);
    const RegressionSettings settings = manager->quantitySettings();
    fillQuantityRegressionCombo(ui->regComboBox, settings.method);
    fillQuantityUnitsCombo(ui->unitsComboBox, settings.units);
    // Holds back the check box's signals until the function returns, so showing the stored value
    // is not announced as a change.
    const QSignalBlocker blocker(ui->originCheckBox);
    ui->originCheckBox->setChecked(settings.forceThroughOrigin);
}
