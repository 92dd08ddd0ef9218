// The molecular weight curve of the selected lane: the standards, the frame's
// regression through them between the lane's ends, and the weights read off
// it for the lane's own bands.
#pragma once

#include "results/StandardCurveWidget.h"

#include <QPointer>

class LaneAndBandManager;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class MWCurveWidget : public StandardCurveWidget
{
    Q_OBJECT

public:
    MWCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window);
    ~MWCurveWidget() override;

    void setLogY(bool on);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void onLaneFrameModified(int frameId);
    void onLaneSelected(int frameId, int laneId);

private:
    void drawLane(const LaneAndBandManager& manager, const OstrelNative::LaneFrame& frame,
                  const OstrelNative::Lane& lane);

    QPointer<LaneAndBandManager> mManager;
};
