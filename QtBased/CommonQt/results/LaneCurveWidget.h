// A standard curve drawn for the selected lane of the active document: it
// follows the document's lane-and-band manager, redraws when a frame changes
// or another lane is selected, and shows the message when no lane is.
#pragma once

#include "results/StandardCurveWidget.h"

#include <QPointer>

class LaneAndBandManager;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class LaneCurveWidget : public StandardCurveWidget
{
    Q_OBJECT

public:
    using StandardCurveWidget::StandardCurveWidget;
    ~LaneCurveWidget() override;

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void onLaneFrameModified(int frameId);
    void onLaneSelected(int frameId, int laneId);

protected:
    virtual void drawLane(const LaneAndBandManager& manager, const OstrelNative::LaneFrame& frame,
                          const OstrelNative::Lane& lane) = 0;
    // Whether a new selection leaves this curve nothing to show. A selection
    // that names no lane it can find leaves the curve as it is.
    virtual bool isSelectionCleared(int frameId, int laneId) const = 0;

private:
    void drawSelected(LaneAndBandManager* manager, int frameId, int laneId);
    void drawLaneAt(LaneAndBandManager& manager, int frameId, int laneId);

    // The manager this widget listens to, which may outlive neither window.
    QPointer<LaneAndBandManager> mManager;
};
