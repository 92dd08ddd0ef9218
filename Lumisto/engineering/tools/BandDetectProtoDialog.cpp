/*
 * Runs the band detector over every lane of the active window's lane frame whenever a detection
 * control changes. The slots lead through detectGuarded to detectBands, which tells the single
 * sensitivity from the explicit parameters by the value -1. Detection works on a LaneFrame built
 * from the shown one, and the result reaches the document as one undo command. Before that, the
 * parameters the detector used are written back to the controls with their signals blocked, since
 * each write could otherwise start another detection.
 */
#include "tools/BandDetectProtoDialog.h"

#include "tools/ToolSupport.h"

#include "bands/BandDetector.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/StandardLanesString.h"
#include "items/GraphicsLaneFrameItem.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "system/Exception.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "ui_BandDetectProtoDialog.h"

#include <QGraphicsScene>

#include <new>

BandDetectProtoDialog::BandDetectProtoDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(new Ui::BandDetectProtoDialog), mApp(ToolSupport::application(app))
{
    // setupUi also connects the slots named after a control and its signal, so from here on a
    // changed value runs a detection.
    ui->setupUi(this);
    setWindowTitle(tr("Band Detection"));
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    if (GraphicsLaneFrameItem* item = laneFrameItem()) {
        const OstrelNative::LaneFrame& frame = item->laneFrame();
        if (!frame.lanes().empty()) {
            // Without the blocker, showing the first lane's stored sensitivity could run a
            // detection and push an undo step just by opening the dialog.
            const QSignalBlocker blocker(ui->dummySpinBox);
            ui->dummySpinBox->setValue(static_cast<int>(frame.lanes().front()->bandSensitivity()));
        }
    }
}

// Defined here, where the Ui class is complete; the header only forward-declares it, and the
// unique_ptr could not delete it there.
BandDetectProtoDialog::~BandDetectProtoDialog() = default;

GraphicsLaneFrameItem* BandDetectProtoDialog::laneFrameItem() const
{
    DocumentWindow* window = mApp ? mApp->activeDocumentWindow() : nullptr;
    ZoomViewWidget* view = window ? mApp->zoomViewOf(window) : nullptr;
    QGraphicsScene* scene = view ? view->scene() : nullptr;
    if (!scene)
        return nullptr;
    // Qt lists the items topmost first, so of several lane frames the uppermost is used.
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() == GraphicsLaneFrameItem::Type)
            return static_cast<GraphicsLaneFrameItem*>(item);
    }
    return nullptr;
}

void BandDetectProtoDialog::detectBands(int sensitivity)
{
    GraphicsLaneFrameItem* item = laneFrameItem();
    ScanDataItem* document = ToolSupport::activeDocument(mApp);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (!item || !image || !manager)
        return;

    // The detector is given the address of frame, so frame is declared first and outlives it.
    OstrelNative::LaneFrame frame(item->laneFrame());
    OstrelNative::BandDetector detector(*image->rawImage(), &frame);
    const bool explicitParameters = sensitivity == -1;
    if (explicitParameters) {
        OstrelNative::BandFinderParameters& parameters = detector.parameters();
        parameters.sensitivity = static_cast<float>(ui->sensSpinBox->value());
        parameters.sizeScale = static_cast<uint8_t>(ui->sizeSpinBox->value());
        parameters.noiseFilter = static_cast<float>(ui->noiseSpinBox->value());
        parameters.shoulder = static_cast<float>(ui->shoulderSpinBox->value());
        parameters.normalizeSensitivity = ui->normCheckBox->isChecked();
        parameters.bandLimit = ui->bandLimitCheckBox->isChecked();
        parameters.bandLimitCount = ui->bandLimitSpinBox->value();
    } else {
        detector.setSensitivityMode(OstrelNative::BandDetector::CustomSensitivity);
        detector.setSensitivity(sensitivity);
    }
    // Each lane is emptied first so that bands of an earlier run do not mix with the new ones,
    // which then take their ids from the document's manager.
    for (auto& lane : frame.lanes()) {
        lane->removeAllBands();
        detector.detectBands(*lane, true, explicitParameters);
        for (auto& band : lane->bands())
            band->setId(manager->nextBandId());
    }

    const OstrelNative::BandFinderParameters& used = detector.parameters();
    {
        // The two band-limit controls are not written back and so need no blocker.
        const QSignalBlocker blockSens(ui->sensSpinBox);
        const QSignalBlocker blockSize(ui->sizeSpinBox);
        const QSignalBlocker blockNoise(ui->noiseSpinBox);
        const QSignalBlocker blockShoulder(ui->shoulderSpinBox);
        const QSignalBlocker blockNorm(ui->normCheckBox);
        ui->sensSpinBox->setValue(used.sensitivity);
        ui->sizeSpinBox->setValue(used.sizeScale);
        ui->noiseSpinBox->setValue(static_cast<int>(used.noiseFilter));
        ui->shoulderSpinBox->setValue(static_cast<int>(used.shoulder));
        ui->normCheckBox->setChecked(used.normalizeSensitivity);
    }

    frame.setFlag(8, false);
    StandardLanesString standardLanes{QString()};
    const QString standardText = standardLanes.displayText(frame);
    LaneAndBandController* controller = document->laneAndBandController();
    if (!standardText.isEmpty() && controller)
        controller->markStandardLanes(standardText, frame.standard(), frame);
    // The push comes last: an exception from the detector leaves before it, so a failed run adds
    // no undo step.
    document->pushUndoCommand(new LaneAndBandUndo(frame, LaneAndBandUndo::DetectBands));
}

void BandDetectProtoDialog::detectGuarded(int sensitivity)
{
    // Qt does not support exceptions that leave a slot, so these two kinds end in an error
    // message. Any other type passes through.
    try {
        detectBands(sensitivity);
    } catch (const OstrelNative::Exception& error) {
        ToolSupport::showError(this, error.message());
    } catch (const std::bad_alloc&) {
        ToolSupport::showError(this, tr("Not enough memory to detect the bands."));
    }
}

void BandDetectProtoDialog::on_dummySpinBox_valueChanged(int value)
{
    detectGuarded(value);
}

void BandDetectProtoDialog::on_sensSpinBox_valueChanged(double value)
{
    Q_UNUSED(value);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_sizeSpinBox_valueChanged(int value)
{
    Q_UNUSED(value);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_noiseSpinBox_valueChanged(int value)
{
    Q_UNUSED(value);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_shoulderSpinBox_valueChanged(int value)
{
    Q_UNUSED(value);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_normCheckBox_stateChanged(int state)
{
    Q_UNUSED(state);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_bandLimitCheckBox_stateChanged(int state)
{
    // The state is 0 only for Qt::Unchecked. The count box keeps its value while disabled, and
    // detectBands still passes it on.
    ui->bandLimitSpinBox->setEnabled(state != 0);
    detectGuarded(-1);
}

void BandDetectProtoDialog::on_bandLimitSpinBox_valueChanged(int value)
{
    Q_UNUSED(value);
    detectGuarded(-1);
}
