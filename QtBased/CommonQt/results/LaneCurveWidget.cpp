/*
 * Keeps a curve in step with the selected lane of the active document. A document change moves the
 * signal connections to the new manager and draws at once; after that, frame changes and lane
 * selections each lead to drawLaneAt, which finds the lane and hands it to the subclass's
 * drawLane. Both slots look up the active document's manager afresh, and mManager serves only to
 * undo the connections.
 */
#include "results/LaneCurveWidget.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include "model/LaneFrame.h"

LaneCurveWidget::~LaneCurveWidget() = default;

void LaneCurveWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    // Without this, edits in the document left behind would still redraw this curve. The pointer
    // is null if that manager has already been destroyed.
    if (mManager)
        mManager->disconnect(this);
    mManager = nullptr;
    ScanDataItem* document = current && mApplicationWindow ? mApplicationWindow->documentOf(current) : nullptr;
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (!manager) {
        showMessage();
        return;
    }
    mManager = manager;
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &LaneCurveWidget::onLaneFrameModified);
    connect(manager, &LaneAndBandManager::laneSelected, this, &LaneCurveWidget::onLaneSelected);
    // Draws the lane already selected in the new document; the argument is ignored.
    onLaneFrameModified(-1);
}

void LaneCurveWidget::onLaneFrameModified(int frameId)
{
    // Any frame change redraws the selected lane, whichever frame changed. The ids stay -1 without
    // a manager, which drawSelected takes as no selection.
    Q_UNUSED(frameId);
    ScanDataItem* document = activeDocument();
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    int32_t selectedFrame = -1;
    int32_t selectedLane = -1;
    if (manager)
        manager->selectedLane(selectedFrame, selectedLane);
    drawSelected(manager, selectedFrame, selectedLane);
}

void LaneCurveWidget::onLaneSelected(int frameId, int laneId)
{
    ScanDataItem* document = activeDocument();
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // The subclass decides which ids count as cleared, unlike drawSelected, where either negative
    // id is enough.
    if (!manager || isSelectionCleared(frameId, laneId)) {
        showMessage();
        return;
    }
    drawLaneAt(*manager, frameId, laneId);
}

void LaneCurveWidget::drawSelected(LaneAndBandManager* manager, int frameId, int laneId)
{
    // A selection cleared on either side leaves nothing to draw; the old
    // lane's curve must not stay.
    if (!manager || frameId < 0 || laneId < 0) {
        showMessage();
        return;
    }
    drawLaneAt(*manager, frameId, laneId);
}

// A lane it cannot find leaves the curve as it is.
void LaneCurveWidget::drawLaneAt(LaneAndBandManager& manager, int frameId, int laneId)
{
    const OstrelNative::LaneFrame* frame = manager.findLaneFrame(frameId);
    const OstrelNative::Lane* lane = frame ? frame->lane(laneId) : nullptr;
    if (lane)
        drawLane(manager, *frame, *lane);
}
