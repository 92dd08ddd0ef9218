/*
 * Ties the band editing buttons and the Detect Bands button to the shared behaviour of
 * LaneFrameEditingTab. The constructor hands the base the tool table and the buttons, and a click
 * on an editing button just passes that button to editingButtonClicked. updateButtons works out
 * from the first lane frame of the document's manager which buttons can be used, and runs again
 * when that manager reports a modified frame. Detection needs a lane frame, so it offers to detect
 * lanes first and then emits a request instead of finding the bands itself.
 */
#include "toolboxes/BandToolBoxWidget.h"

#include "ui_BandToolBoxWidget.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QButtonGroup>
#include <QIcon>

#include <iterator>

namespace {

// The names equal the object names of the form's buttons. QT_TRANSLATE_NOOP only marks a text for
// translation, so its context must stay the one passed to setEditingTools.
const LaneFrameEditingTab::EditingTool kTools[] = {
    {"adjustButton", 8, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Adjust the boundaries of the band")},
    {"addButton", 9, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Add new band by clicking inside a lane")},
    {"deleteButton", 10, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Delete band by clicking on band")},
};

} // namespace

BandToolBoxWidget::BandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                                     Qt::WindowFlags flags)
    : LaneFrameEditingTab(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::BandToolBoxWidget>())
{
    ui->setupUi(this);
    setEditingTools("BandToolBoxWidget", {std::begin(kTools), std::end(kTools)}, ui->infoLabel, ui->iconLabel,
                    {ui->addButton, ui->adjustButton, ui->deleteButton});
    ui->addButton->setIcon(QIcon(QStringLiteral(":/commonQt/AddBand.png")));
    ui->adjustButton->setIcon(QIcon(QStringLiteral(":/commonQt/AdjustBand.png")));
    ui->deleteButton->setIcon(QIcon(QStringLiteral(":/commonQt/DeleteBand.png")));
    applyButtonStyle({ui->detectBandsButton, ui->addButton, ui->adjustButton, ui->deleteButton});
}

BandToolBoxWidget::~BandToolBoxWidget() = default;

void BandToolBoxWidget::connectManager(LaneAndBandManager* manager)
{
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &BandToolBoxWidget::onLaneFrameModified);
}

// ---------------------------------------------------------------- editing buttons

void BandToolBoxWidget::on_adjustButton_clicked()
{
    editingButtonClicked(ui->adjustButton);
}

void BandToolBoxWidget::on_addButton_clicked()
{
    editingButtonClicked(ui->addButton);
}

void BandToolBoxWidget::on_deleteButton_clicked()
{
    editingButtonClicked(ui->deleteButton);
}

void BandToolBoxWidget::updateButtons(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // Frame 0 is read only once the count is known not to be zero. Adding needs just a frame,
    // while adjusting and deleting need a band: a frame without bands leaves Add enabled and the
    // other two disabled.
    const bool hasFrame = manager && manager->laneFrameCount() != 0;
    const bool hasBands = hasFrame && manager->laneFrame(0)->hasBands();
    ui->addButton->setEnabled(hasFrame);
    ui->adjustButton->setEnabled(hasBands);
    ui->deleteButton->setEnabled(hasBands);
    if (!hasBands) {
        // setChecked does not emit clicked, so the click handling is called by hand after each
        // button is unchecked.
        ui->deleteButton->setChecked(false);
        editingButtonClicked(ui->deleteButton);
        ui->adjustButton->setChecked(false);
        editingButtonClicked(ui->adjustButton);
    }
    showLanesAndBands(window);
}

// ---------------------------------------------------------------- detection

void BandToolBoxWidget::on_detectBandsButton_clicked()
{
    releaseTool();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    if (!laneFrameItem(window)) {
        if (Dialogs::question(this, tr("Detect Lanes?"),
                              tr("The selected tools require detected lanes on the image.\n\n"
                                 "Do you want to automatically detect the lanes?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
            != QMessageBox::Yes)
            return;
        QString error;
        int32_t id = -1;
        {
            // The inner scope destroys the progress dialog before a warning can open.
            ProgressDialog progress(this);
            progress.setText(tr("Detecting Lanes...").toStdWString());
            progress.start();
            id = document->laneAndBandController()->detectLanes(error, &progress);
            progress.finish();
        }
        if (id == -1) {
            Dialogs::warning(this, productName(), error, QMessageBox::Ok);
            return;
        }
    }
    // The window may have gone while the progress dialog let events through.
    if (window != activeDocumentWindow())
        return;
    // Looked up afresh, since the frame may have been made just now. Its own id goes into the
    // signal, so an existing frame and a newly detected one take the same path.
    GraphicsLaneFrameItem* item = laneFrameItem(window);
    if (!item)
        return;
    emit bandDetectionRequested(document, item->laneFrame().id());
}

void BandToolBoxWidget::onLaneFrameModified(int)
{
    updateButtons(activeDocumentWindow());
}
