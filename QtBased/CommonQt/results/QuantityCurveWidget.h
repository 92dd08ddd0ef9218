// The absolute quantity curve of a lane frame: the quantity standard bands of
// every lane against their volumes, the document's quantity regression, and
// the quantities read off it for the selected lane's other bands.
#pragma once

#include "results/StandardCurveWidget.h"

#include <QPointer>

class LaneAndBandManager;

namespace OstrelNative {
class Lane;
class LaneFrame;
}

class QuantityCurveWidget : public StandardCurveWidget
{
    Q_OBJECT

public:
    QuantityCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window);
    ~QuantityCurveWidget() override;

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void onLaneFrameModified(int frameId);
    void onLaneSelected(int frameId, int laneId);

private:
    void drawLane(const LaneAndBandManager& manager, const OstrelNative::LaneFrame& frame,
                  const OstrelNative::Lane& lane);

    QPointer<LaneAndBandManager> mManager;
};
