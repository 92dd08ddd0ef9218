/*
 * Turns band clicks and control edits into changes on the document, and shows the result only when
 * the document reports it back. A click reaches onBandClicked through the image handler, passes
 * the quantity dialog and ends at the lane and band controller, while settings go straight to the
 * undo stack. The list and the settings controls follow from the manager's laneFrameModified
 * signal, so no slot edits the list itself. That signal is heard only between attachDocumentWindow
 * and detachDocumentWindow, and mManager remembers whose signal it is.
 */
#include "toolboxes/AbsQuantityToolBoxWidget.h"

#include "ui_AbsQuantityToolBoxWidget.h"

#include "curves/QuantityStandardRegression.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "toolboxes/AbsoluteQuantityDialog.h"
#include "toolboxes/QuantityCombos.h"
#include "toolboxes/QuantityImageHandler.h"
#include "widgets/Dialogs.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

// The visible text is a position or a quantity, while the id needed to find the object again sits
// in the user role. The flags leave out editing, so a cell cannot be changed in place.
QStandardItem* listItem(const QString& text, int value)
{
    auto* item = new QStandardItem(text);
    item->setData(value, Qt::UserRole);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

AbsQuantityToolBoxWidget::AbsQuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                                   QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::AbsQuantityToolBoxWidget>())
{
    // setupUi also connects the on_<object>_<signal> slots by their names, so a renamed slot would
    // still compile but no longer be called.
    ui->setupUi(this);
    mModel = new QStandardItemModel(this);
    ui->treeView->setModel(mModel);
    ui->treeView->header()->setSectionResizeMode(QHeaderView::Fixed);
    fillQuantityRegressionCombo(ui->fitComboBox, 0);
    fillQuantityUnitsCombo(ui->unitsComboBox, 0);
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AbsQuantityToolBoxWidget::selectionChanged);
    refreshStandardsList(-1);
    clearHint();
    applyButtonStyle({ui->absButton});
}

AbsQuantityToolBoxWidget::~AbsQuantityToolBoxWidget() = default;

void AbsQuantityToolBoxWidget::clearHint()
{
    ui->infoLabel->clear();
    ui->iconLabel->hide();
}

// ---------------------------------------------------------------- the list and the controls

void AbsQuantityToolBoxWidget::refreshStandardsList(int laneFrameId)
{
    const QSignalBlocker blocker(ui->treeView);
    // clear() drops the columns and header labels together with the rows, so both are set up again
    // on every refresh.
    mModel->clear();
    mModel->setColumnCount(3);
    mModel->setHorizontalHeaderLabels({tr("Ln "), tr("Bnd"), tr("Quantity")});

    ScanDataItem* document = documentOf(activeDocumentWindow());
    // With -1, no document or an unknown id the frame is null and the list simply ends up empty.
    const LaneFrame* frame =
        laneFrameId != -1 && document ? document->laneAndBandManager()->findLaneFrame(laneFrameId) : nullptr;
    if (frame) {
        const auto& lanes = frame->lanes();
        // Lane and band numbers are positions among all lanes and bands, counted from 1, not among
        // the standards. If only the fourth band of the second lane is a standard, its row reads 2
        // and 4, whatever the ids are.
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            const auto& bands = lanes[l]->bands();
            for (std::size_t b = 0; b < bands.size(); ++b) {
                const Band& band = *bands[b];
                if (!band.isQuantityStandard())
                    continue;
                // The order must match LaneIdColumn, BandIdColumn and LaneFrameIdColumn, which
                // on_deleteButton_clicked uses to read the ids back. The third cell shows the
                // quantity to one decimal but carries the frame id.
                mModel->appendRow({listItem(QString::number(l + 1), lanes[l]->id()),
                                   listItem(QString::number(b + 1), band.id()),
                                   listItem(QString::number(band.quantity(), 'f', 1), frame->id())});
            }
        }
    }
    for (int column = 0; column < 3; ++column)
        ui->treeView->resizeColumnToContents(column);
    // Rebuilding has dropped any selected row; selectionChanged enables the button again.
    ui->deleteButton->setEnabled(false);
    const bool hasRows = mModel->rowCount() > 0;
    ui->fitComboBox->setEnabled(hasRows);
    ui->unitsComboBox->setEnabled(hasRows);
}

void AbsQuantityToolBoxWidget::showQuantitySettings(LaneAndBandManager* manager)
{
    // Without a manager the controls keep what they last showed.
    if (!manager)
        return;
    fillQuantityRegressionCombo(ui->fitComboBox, manager->quantityMethod());
    fillQuantityUnitsCombo(ui->unitsComboBox, manager->quantityUnits());
    const QSignalBlocker blocker(ui->originCheckBox);
    ui->originCheckBox->setChecked(manager->quantityThroughOrigin());
}

void AbsQuantityToolBoxWidget::updateControls(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // Only the first lane frame decides. The count is tested first because laneFrame(0) is
    // dereferenced right after it.
    ui->absButton->setEnabled(manager && manager->laneFrameCount() > 0 && manager->laneFrame(0)->hasBands());
    showQuantitySettings(manager);
    showLanesAndBands(window);
}

// ---------------------------------------------------------------- attachment

void AbsQuantityToolBoxWidget::attachDocumentWindow(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    LaneAndBandManager* manager = document->laneAndBandManager();
    // Covers an attach with no detach before it: the former manager would otherwise go on
    // rebuilding this list for a document no longer shown.
    if (mManager && mManager != manager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = manager;
    // Attaching the same manager twice, as activate() may do after a document change, must not
    // make each modification refresh the list twice.
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &AbsQuantityToolBoxWidget::onLaneFrameModified,
            Qt::UniqueConnection);
    if (QuantityImageHandler* handler = QuantityImageHandler::install(applicationWindow(), window))
        connect(handler, &QuantityImageHandler::bandClicked, this, &AbsQuantityToolBoxWidget::onBandClicked);
    // The list opens on the first frame; afterwards onLaneFrameModified switches it to whichever
    // frame was changed last.
    refreshStandardsList(manager->laneFrameCount() > 0 ? manager->laneFrame(0)->id() : -1);
}

void AbsQuantityToolBoxWidget::detachDocumentWindow(DocumentWindow* window)
{
    if (mManager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = nullptr;
    QuantityImageHandler::remove(applicationWindow(), window);
    refreshStandardsList(-1);
}

void AbsQuantityToolBoxWidget::activate()
{
    if (DocumentWindow* window = activeDocumentWindow()) {
        attachDocumentWindow(window);
        updateControls(window);
    }
}

void AbsQuantityToolBoxWidget::deactivate()
{
    ui->absButton->setChecked(false);
    // The hint stays until another tool or document replaces it.
    setLaneFrameToolMode(0);
    if (DocumentWindow* window = activeDocumentWindow())
        detachDocumentWindow(window);
}

void AbsQuantityToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The previous window goes first. In the other order detachDocumentWindow would disconnect
    // mManager, by then the new document's manager, and empty the new list.
    if (previous) {
        detachDocumentWindow(previous);
        setLaneFrameToolMode(0, previous);
    }
    if (current)
        attachDocumentWindow(current);
    // Unchecked without a click: the hint stays until the button is used again.
    ui->absButton->setChecked(false);
    if (current)
        updateControls(current);
}

void AbsQuantityToolBoxWidget::onLaneFrameModified(int laneFrameId)
{
    refreshStandardsList(laneFrameId);
    // An undone or redone settings change comes back this way too; the
    // controls must not go on showing a setting that is no longer in force.
    showQuantitySettings(mManager);
}

// ---------------------------------------------------------------- slots

void AbsQuantityToolBoxWidget::on_absButton_clicked()
{
    if (ui->absButton->isChecked()) {
        ui->infoLabel->setText(tr("Click on band to select a standard band"));
        ui->iconLabel->show();
        showLanesAndBands(activeDocumentWindow());
    } else {
        clearHint();
    }
}

QPoint AbsQuantityToolBoxWidget::dialogPosition(const QPoint& globalPos, const QSize& frameSize,
                                                const QRect& available)
{
    // Adds the width itself because QRect::right() is one less than x + width. With an available
    // area of 1920 x 1040 at 0,0 and a 300 x 150 frame, a press at 1800,1000 gives 1620,890. A
    // frame 2000 wide would give x = -80, which the max turns into 0.
    const int right = available.x() + available.width();
    const int bottom = available.y() + available.height();
    // Moved back onto the screen on the left and at the top as well, for a
    // dialog that is wider or higher than what is left of the screen.
    const int x = std::max(available.x(), std::min(globalPos.x(), right - frameSize.width()));
    const int y = std::max(available.y(), std::min(globalPos.y(), bottom - frameSize.height()));
    return QPoint(x, y);
}

void AbsQuantityToolBoxWidget::onBandClicked(int laneFrameId, int laneId, int bandId, QPoint globalPos)
{
    if (!ui->absButton->isChecked())
        return;
    // The dialog's own event loop runs while the document may go away.
    QPointer<ScanDataItem> document = documentOf(activeDocumentWindow());
    if (!document)
        return;
    LaneAndBandManager* manager = document->laneAndBandManager();
    const LaneFrame* frame = manager->findLaneFrame(laneFrameId);
    const Lane* lane = frame ? frame->lane(laneId) : nullptr;
    const Band* band = lane ? lane->band(bandId) : nullptr;
    if (!band)
        return;
    // Copied out now, because the band may no longer exist once the dialog has run. After that
    // only the ids and the guarded document pointer are used.
    const double current = band->quantity();
    const bool isStandard = band->isQuantityStandard();

    AbsoluteQuantityDialog dialog(
        current, QString::fromStdWString(OstrelNative::quantityUnitAbbreviation(manager->quantityUnits())), this);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.move(globalPos);
    // Shown before the final move, since frameGeometry() includes the title bar and borders only
    // once the window is on the screen.
    dialog.show();
    // The screen the press was on; the dialog must be whole on it.
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(dialogPosition(globalPos, dialog.frameGeometry().size(), screen->availableGeometry()));
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    const double quantity = dialog.quantity();
    if (!document)
        return;
    // Accepting an unchanged value on a band that is already a standard changes nothing and is
    // dropped. The same value on an ordinary band still goes through, because it makes the band a
    // standard.
    if (quantity != current || !isStandard)
        document->laneAndBandController()->setQuantityStandardBand(laneFrameId, laneId, bandId, quantity);
}

void AbsQuantityToolBoxWidget::on_deleteButton_clicked()
{
    const QModelIndexList selected = ui->treeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // All three ids are read before the controller is called, as the change can rebuild the model
    // and delete these items. Only the first selected row is handled, and a quantity of 0 takes
    // the standard away.
    const int laneId = mModel->item(row, LaneIdColumn)->data(Qt::UserRole).toInt();
    const int bandId = mModel->item(row, BandIdColumn)->data(Qt::UserRole).toInt();
    const int frameId = mModel->item(row, LaneFrameIdColumn)->data(Qt::UserRole).toInt();
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        document->laneAndBandController()->setQuantityStandardBand(frameId, laneId, bandId, 0.0);
}

void AbsQuantityToolBoxWidget::selectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    ui->deleteButton->setEnabled(!selected.isEmpty());
}

void AbsQuantityToolBoxWidget::pushSetting(int value, int kind)
{
    // For the two combo boxes the value is the entry's index, so the order of their entries is
    // part of what is recorded. Without an active document the edit is not recorded.
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        document->pushUndoCommand(
            new LaneAndBandUndo(value, static_cast<LaneAndBandUndo::ELaneAndBandCommand>(kind)));
}

void AbsQuantityToolBoxWidget::on_unitsComboBox_currentIndexChanged(int index)
{
    pushSetting(index, LaneAndBandUndo::SetQuantityUnits);
}

void AbsQuantityToolBoxWidget::on_fitComboBox_currentIndexChanged(int index)
{
    pushSetting(index, LaneAndBandUndo::SetQuantityRegressionMethod);
}

void AbsQuantityToolBoxWidget::on_originCheckBox_clicked(bool checked)
{
    pushSetting(checked ? 1 : 0, LaneAndBandUndo::SetQuantityThroughOrigin);
}
