// The absolute quantity curve of a lane frame: the quantity standard bands of
// every lane against their volumes, the document's quantity regression, and
// the quantities read off it for the selected lane's other bands.
#pragma once

#include "results/LaneCurveWidget.h"


class LaneAndBandManager;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class QuantityCurveWidget : public LaneCurveWidget
{
    Q_OBJECT

public:
    QuantityCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window);
    ~QuantityCurveWidget() override;

protected:
    void drawLane(const LaneAndBandManager& manager, const OstrelNative::LaneFrame& frame,
                  const OstrelNative::Lane& lane) override;
    // The standards are the whole frame's: a lane let go within the frame
    // leaves the curve that was drawn.
    bool isSelectionCleared(int frameId, int laneId) const override
    {
        Q_UNUSED(laneId);
        return frameId == -1;
    }
};
