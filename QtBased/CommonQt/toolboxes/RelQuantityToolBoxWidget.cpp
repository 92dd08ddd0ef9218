/*
 * Turns band clicks in the image into changes of the reference band. installHandler() puts a click
 * handler on a document window and links it to onBandClicked(), which passes the ids on to the
 * document's controller only while the button is checked. activate() and deactivate() bracket this
 * for the time the tab is shown, and onActiveDocumentChanged() moves the handler from the old
 * window to the new one, so an install is followed by a remove before the next.
 */
#include "toolboxes/RelQuantityToolBoxWidget.h"

#include "ui_RelQuantityToolBoxWidget.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "toolboxes/QuantityImageHandler.h"

RelQuantityToolBoxWidget::RelQuantityToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                                   QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::RelQuantityToolBoxWidget>())
{
    ui->setupUi(this);
    clearHint();
    applyButtonStyle({ui->refButton});
}

// Defined here, where the generated form class is complete, because the unique_ptr has to be able
// to delete it.
RelQuantityToolBoxWidget::~RelQuantityToolBoxWidget() = default;

void RelQuantityToolBoxWidget::clearHint()
{
    ui->infoLabel->clear();
    ui->iconLabel->hide();
}

void RelQuantityToolBoxWidget::installHandler(DocumentWindow* window)
{
    // With a null result there is nothing to connect. Each call adds a connection, so a second one
    // to the same handler would deliver every click twice.
    QuantityImageHandler* handler = QuantityImageHandler::install(applicationWindow(), window);
    if (handler)
        connect(handler, &QuantityImageHandler::bandClicked, this, &RelQuantityToolBoxWidget::onBandClicked);
}

void RelQuantityToolBoxWidget::updateControls(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // The tests run left to right: without a manager, or with zero lane frames, laneFrame(0) is
    // not reached. The first frame alone decides.
    ui->refButton->setEnabled(manager && manager->laneFrameCount() > 0 && manager->laneFrame(0)->hasBands());
    showLanesAndBands(window);
}

// ---------------------------------------------------------------- life cycle

void RelQuantityToolBoxWidget::activate()
{
    if (DocumentWindow* window = activeDocumentWindow()) {
        installHandler(window);
        updateControls(window);
    }
}

void RelQuantityToolBoxWidget::deactivate()
{
    ui->refButton->setChecked(false);
    // The hint stays until another tool or document replaces it.
    setLaneFrameToolMode(0);
    QuantityImageHandler::remove(applicationWindow(), activeDocumentWindow());
}

void RelQuantityToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (previous) {
        // The old window is named outright, as the active one may already be the new one.
        QuantityImageHandler::remove(applicationWindow(), previous);
        setLaneFrameToolMode(0, previous);
    }
    if (current)
        installHandler(current);
    // Unchecked without a click: the hint stays until the button is used again.
    ui->refButton->setChecked(false);
    if (current)
        updateControls(current);
}

// ---------------------------------------------------------------- slots

void RelQuantityToolBoxWidget::on_refButton_clicked()
{
    // The button has already flipped when its click arrives, so isChecked() gives the new state.
    if (ui->refButton->isChecked()) {
        ui->infoLabel->setText(tr("Click on band to select/deselect reference band"));
        ui->iconLabel->show();
        showLanesAndBands(activeDocumentWindow());
    } else {
        clearHint();
    }
}

void RelQuantityToolBoxWidget::onBandClicked(int laneFrameId, int laneId, int bandId, QPoint)
{
    if (!ui->refButton->isChecked())
        return;
    ScanDataItem* document = documentOf(activeDocumentWindow());
    if (document)
        document->laneAndBandController()->setReferenceBand(laneFrameId, laneId, bandId);
}
