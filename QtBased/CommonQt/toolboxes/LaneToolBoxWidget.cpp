/*
 * Creates, edits and deletes the lanes of the active document and sets their background
 * subtraction. The editing buttons only choose a mode from kTools, which the base class applies to
 * the lane frame item. Creating and deleting first release the running tool, ask before existing
 * lanes are lost and then call the document's lane and band controller. Changes come back as
 * manager signals: onLaneFrameModified refreshes the buttons and onLaneSelected loads the
 * background setting of the selected lane.
 */
#include "toolboxes/LaneToolBoxWidget.h"

#include "ui_LaneToolBoxWidget.h"

#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "model/Lane.h"
#include "settings/FKSettings.h"
#include "settings/ProductName.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QButtonGroup>
#include <QIcon>

#include <iterator>

namespace {

// Each first entry must equal the object name of a button in the form, because the base finds the
// tool by that name. The texts are only marked for translation here and translated when shown, so
// their context must stay the one passed to setEditingTools.
const LaneFrameEditingTab::EditingTool kTools[] = {
    {"resizeFrameButton", 1,
     QT_TRANSLATE_NOOP("LaneToolBoxWidget", "Drag any corner to resize all lanes in the frame")},
    {"adjustFrameButton", 2,
     QT_TRANSLATE_NOOP("LaneToolBoxWidget",
                       "Adjust a single corner of the lane frame. Add additional anchor points on the top and the "
                       "bottom of the frame with left click. Delete anchor points with right click")},
    {"moveLaneButton", 3, QT_TRANSLATE_NOOP("LaneToolBoxWidget", "Click on lane and drag mouse to move lane")},
    {"adjustLaneButton", 4,
     QT_TRANSLATE_NOOP("LaneToolBoxWidget",
                       "Adjust the anchor points of the lane. Add additional anchor points with left click. Delete "
                       "anchor points with right click")},
    {"widthLaneButton", 5, QT_TRANSLATE_NOOP("LaneToolBoxWidget", "Resize the lane at the two anchor points")},
    {"addLaneButton", 6, QT_TRANSLATE_NOOP("LaneToolBoxWidget", "Add new lane by clicking inside the lane frame")},
    {"deleteLaneButton", 7, QT_TRANSLATE_NOOP("LaneToolBoxWidget", "Delete lane by clicking on lane")},
};

} // namespace

LaneToolBoxWidget::LaneToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                                     Qt::WindowFlags flags)
    : LaneFrameEditingTab(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::LaneToolBoxWidget>())
{
    // The form must exist before setEditingTools receives its labels and buttons. setupUi also
    // connects the on_<name>_clicked slots by name.
    ui->setupUi(this);
    setEditingTools("LaneToolBoxWidget", {std::begin(kTools), std::end(kTools)}, ui->infoLabel, ui->iconLabel,
                    {ui->resizeFrameButton, ui->adjustFrameButton, ui->addLaneButton, ui->deleteLaneButton,
                     ui->moveLaneButton, ui->adjustLaneButton, ui->widthLaneButton});
    // deleteFrameButton gets an icon and a style like the others but is not among the editing
    // buttons above: it acts at once and has no mode to stay in.
    ui->resizeFrameButton->setIcon(QIcon(QStringLiteral(":/commonQt/ResizeLanes.png")));
    ui->adjustFrameButton->setIcon(QIcon(QStringLiteral(":/commonQt/AdjustLanes.png")));
    ui->deleteFrameButton->setIcon(QIcon(QStringLiteral(":/commonQt/DeleteLanes.png")));
    ui->addLaneButton->setIcon(QIcon(QStringLiteral(":/commonQt/AddLane.png")));
    ui->deleteLaneButton->setIcon(QIcon(QStringLiteral(":/commonQt/DeleteLane.png")));
    ui->adjustLaneButton->setIcon(QIcon(QStringLiteral(":/commonQt/BendLane.png")));
    ui->moveLaneButton->setIcon(QIcon(QStringLiteral(":/commonQt/MoveLane.png")));
    ui->widthLaneButton->setIcon(QIcon(QStringLiteral(":/commonQt/WidthLane.png")));
    applyButtonStyle({ui->autoCreateButton, ui->manualCreateButton, ui->resizeFrameButton, ui->adjustFrameButton,
                      ui->deleteFrameButton, ui->addLaneButton, ui->deleteLaneButton, ui->adjustLaneButton,
                      ui->moveLaneButton, ui->widthLaneButton});
    fitGroupBoxToTitle(ui->bkgGroupBox);
}

LaneToolBoxWidget::~LaneToolBoxWidget() = default;

// Called by the base on attaching to a document. Its detach drops these connections again, so none
// has to be removed here.
void LaneToolBoxWidget::connectManager(LaneAndBandManager* manager)
{
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &LaneToolBoxWidget::onLaneFrameModified);
    connect(manager, &LaneAndBandManager::laneSelected, this, &LaneToolBoxWidget::onLaneSelected);
}

// ---------------------------------------------------------------- editing buttons

void LaneToolBoxWidget::on_resizeFrameButton_clicked()
{
    editingButtonClicked(ui->resizeFrameButton);
}

void LaneToolBoxWidget::on_adjustFrameButton_clicked()
{
    editingButtonClicked(ui->adjustFrameButton);
}

void LaneToolBoxWidget::on_moveLaneButton_clicked()
{
    editingButtonClicked(ui->moveLaneButton);
}

void LaneToolBoxWidget::on_adjustLaneButton_clicked()
{
    editingButtonClicked(ui->adjustLaneButton);
}

void LaneToolBoxWidget::on_widthLaneButton_clicked()
{
    editingButtonClicked(ui->widthLaneButton);
}

void LaneToolBoxWidget::on_addLaneButton_clicked()
{
    editingButtonClicked(ui->addLaneButton);
}

void LaneToolBoxWidget::on_deleteLaneButton_clicked()
{
    editingButtonClicked(ui->deleteLaneButton);
}

// ---------------------------------------------------------------- lane creation

bool LaneToolBoxWidget::confirmDeleteExistingLanes(ScanDataItem* document)
{
    // With no document or no lane frame there is nothing to lose, so the caller may go on without
    // a question.
    if (!document || document->laneAndBandManager()->laneFrameCount() == 0)
        return true;
    DisplaySettings settings = document->displaySettings();
    settings.resetAnalysisFlags();
    document->setDisplaySettings(settings);
    const QMessageBox::StandardButton answer =
        Dialogs::question(applicationWindow() ? static_cast<QWidget*>(applicationWindow()) : this,
                          tr("Delete Lanes"),
                          tr("This operation will delete the existing lanes.\n\nDo you want to continue?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return false;
    // The old lanes are deleted here, before the caller creates new ones. A true result therefore
    // means that none of the old lanes should be counted on any more.
    document->laneAndBandController()->deleteAllLanes();
    return true;
}

void LaneToolBoxWidget::on_autoCreateButton_clicked()
{
    // The editing mode ends before the lanes it works on are replaced, even if the user then
    // declines.
    releaseTool();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!document || !confirmDeleteExistingLanes(document))
        return;
    QString error;
    int32_t id = -1;
    {
        // The inner block destroys the progress dialog before a warning can open.
        ProgressDialog progress(this);
        progress.setText(tr("Detecting Lanes...").toStdWString());
        progress.start();
        id = document->laneAndBandController()->detectLanes(error, &progress);
        progress.finish();
    }
    // The id starts as -1 and is still -1 after a failed detection; the text then comes from the
    // controller through error.
    if (id == -1)
        Dialogs::warning(this, productName(), error, QMessageBox::Ok);
    // The window may have closed while the progress dialog let events through.
    if (window == activeDocumentWindow())
        showFrameAndLanes(window);
}

void LaneToolBoxWidget::on_manualCreateButton_clicked()
{
    releaseTool();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    bool ok = false;
    // Accepts 1 to 99 lanes and offers the count used last.
    const int count = Dialogs::getInt(this, tr("Manual Create Lanes"), tr("Enter number of lanes:"),
                                      FKSettings().manualLaneDetectionCount(), 1, 99, 1, &ok);
    if (!ok)
        return;
    // Stored before the next question, so the number is remembered even when the user then keeps
    // the existing lanes.
    FKSettings().setManualLaneDetectionCount(count);
    if (!confirmDeleteExistingLanes(document))
        return;
    document->laneAndBandController()->createLanesManually(count, 0.1f);
    showFrameAndLanes(window);
    // setChecked does not emit clicked, so the tool is started by hand. The check must come first:
    // editingButtonClicked reads it and would set mode 0 for an unchecked button.
    ui->resizeFrameButton->setChecked(true);
    editingButtonClicked(ui->resizeFrameButton);
}

void LaneToolBoxWidget::on_deleteFrameButton_clicked()
{
    releaseTool();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    GraphicsLaneFrameItem* item = laneFrameItem(window);
    if (!document || !item)
        return;
    DisplaySettings settings = document->displaySettings();
    settings.resetAnalysisFlags();
    document->setDisplaySettings(settings);
    // Showing the flags rebuilt the items: look the frame up again.
    item = laneFrameItem(window);
    if (!item)
        return;
    // The id is noted before the question, because the item may be gone by the time the user has
    // answered.
    const int32_t frameId = item->laneFrame().id();
    if (Dialogs::question(this, tr("Delete All Lanes"), tr("Are you sure you want to delete all lanes/bands?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // The stored frame, not an item that the answer's events may have rebuilt.
    const OstrelNative::LaneFrame* stored = document->laneAndBandManager()->findLaneFrame(frameId);
    // Null when the frame disappeared while the question was open; there is nothing left to delete
    // then.
    if (!stored)
        return;
    // The controller gets a copy, so the frame held by the manager is not handed out for change.
    document->laneAndBandController()->viewModifiedLaneFrame(new OstrelNative::LaneFrame(*stored),
                                                             LaneAndBandUndo::DeleteAllLanes);
}

// ---------------------------------------------------------------- background subtraction

void LaneToolBoxWidget::setBackgroundControlsEnabled(bool enabled)
{
    ui->sizeLabel->setEnabled(enabled);
    ui->bkgSizeSpinBox->setEnabled(enabled);
}

void LaneToolBoxWidget::on_bkgCheckBox_clicked(bool checked)
{
    // Only the controls change here; nothing reaches the lanes until the background button is
    // clicked.
    setBackgroundControlsEnabled(checked);
}

void LaneToolBoxWidget::on_bkgPushButton_clicked()
{
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    GraphicsLaneFrameItem* item = laneFrameItem(window);
    if (!document || !item)
        return;
    // Here -1 takes the place of a lane id when the selected-lane box is off, and of a size when
    // subtraction is off. With the box checked and 30 in the spin box the controller gets 30, and
    // onLaneSelected later shows 30 again for that lane.
    const int32_t laneId = ui->selectedLaneCheckBox->isChecked() ? item->selectedLaneId() : -1;
    const int32_t diskSize = ui->bkgCheckBox->isChecked() ? ui->bkgSizeSpinBox->value() : -1;
    document->laneAndBandController()->setLaneBackgroundSubtraction(item->laneFrame().id(), laneId, diskSize);
}

// ---------------------------------------------------------------- following the model

void LaneToolBoxWidget::onLaneFrameModified(int frameId)
{
    DocumentWindow* window = activeDocumentWindow();
    // Done for every change, so the buttons follow a frame that appears or disappears.
    updateControls(window);
    // A frame id of -1 names no frame to edit, so the tool is released.
    if (frameId == -1) {
        releaseTool();
        return;
    }
    if (ui->addLaneButton->isChecked()) {
        // A lane was just added with the mouse: it is moved next.
        ui->moveLaneButton->setChecked(true);
        // Switches from mode 6 to mode 3 and unchecks the add button. To add a second lane the
        // user clicks the add button again.
        editingButtonClicked(ui->moveLaneButton);
    }
}

void LaneToolBoxWidget::onLaneSelected(int frameId, int laneId)
{
    // The arguments serve only as this check; the lane itself is found through the selection of
    // the active window's item.
    if (frameId == -1 || laneId == -1)
        return;
    GraphicsLaneFrameItem* item = laneFrameItem();
    if (!item)
        return;
    const int selected = item->selectedLaneId();
    const OstrelNative::Lane* lane = nullptr;
    for (const auto& candidate : item->laneFrame().lanes()) {
        if (candidate->id() == selected)
            lane = candidate.get();
    }
    // When the selected id is not in the frame, the controls keep what they showed before.
    if (!lane)
        return;
    const int32_t setting = lane->backgroundSubtraction();
    // -1 means no subtraction for this lane. The size is left as it was, so it is offered again
    // when the box is checked.
    if (setting == -1) {
        ui->bkgCheckBox->setChecked(false);
        setBackgroundControlsEnabled(false);
    } else {
        ui->bkgCheckBox->setChecked(true);
        // setChecked does not run on_bkgCheckBox_clicked, so the size controls are enabled
        // explicitly.
        setBackgroundControlsEnabled(true);
        ui->bkgSizeSpinBox->setValue(setting);
    }
}

void LaneToolBoxWidget::showFrameAndLanes(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    DisplaySettings settings = document->displaySettings();
    // Returns when both flags are already on, because setting the display settings can rebuild the
    // items in the view.
    if (settings.showLaneFrame && settings.showLanes)
        return;
    settings.showLaneFrame = true;
    settings.showLanes = true;
    document->setDisplaySettings(settings);
}

void LaneToolBoxWidget::updateControls(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    // False without a document too, so the editing buttons, the delete button and the background
    // box are all disabled then.
    const bool hasFrame = document && document->hasLaneFrames();
    for (QAbstractButton* button : editGroup()->buttons())
        button->setEnabled(hasFrame);
    ui->deleteFrameButton->setEnabled(hasFrame);
    ui->bkgGroupBox->setEnabled(hasFrame);
    if (hasFrame) {
        // The document can have a frame while the window has no item for it yet; the background
        // controls then stay as they are.
        if (GraphicsLaneFrameItem* item = laneFrameItem(window))
            onLaneSelected(item->laneFrame().id(), item->selectedLaneId());
    }
    // Comes last and only ever turns the two flags on, so a lane or frame display that was
    // switched off is shown again after each update.
    showFrameAndLanes(window);
}
