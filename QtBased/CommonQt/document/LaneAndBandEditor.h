// What the document's undo commands and the lane items on a scene ask of the
// controller that keeps a document's lane frames and their scene items in
// step. The controller sits above the items it builds, so the model reaches it
// only through this interface.
#pragma once

#include "document/LaneAndBandUndo.h"

#include <cstdint>

namespace OstrelNative {
class LaneFrame;
}

class LaneAndBandEditor
{
public:
    virtual ~LaneAndBandEditor() = default;

    // Undo targets: store the frame in the manager, rebuild the scene items
    // and announce the change.
    virtual void insertLaneFrame(OstrelNative::LaneFrame& frame) = 0;
    virtual void removeLaneFrame(const OstrelNative::LaneFrame& frame) = 0;
    virtual void replaceLaneFrame(OstrelNative::LaneFrame& frame, LaneAndBandUndo::ELaneAndBandCommand kind) = 0;

    // Changes the given frame in place; the caller pushes it. False when the
    // band detection failed (reported; the frame is left as it was).
    virtual bool toggleStandardLane(OstrelNative::LaneFrame& frame, int32_t laneId, bool on) = 0;
};
