// The molecular weight curve of the selected lane: the standards, the frame's
// regression through them between the lane's ends, and the weights read off
// it for the lane's own bands.
#pragma once

#include "results/LaneCurveWidget.h"


class LaneAndBandManager;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class MWCurveWidget : public LaneCurveWidget
{
    Q_OBJECT

public:
    MWCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window);
    ~MWCurveWidget() override;

    void setLogY(bool on);

protected:
    void drawLane(const LaneAndBandManager& manager, const OstrelNative::LaneFrame& frame,
                  const OstrelNative::Lane& lane) override;
    // The curve is one lane's: without a lane it has nothing to show.
    bool isSelectionCleared(int frameId, int laneId) const override
    {
        Q_UNUSED(frameId);
        return laneId == -1;
    }
};
