// Documents for the analysis-table tests: a gel with hand-made lanes and
// bands, and a gel with volumes, plus a wait for queued calls.
#pragma once

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "document/VolumeUndo.h"

#include "model/Band.h"
#include "model/LaneFrame.h"
#include "volumes/Volume.h"

#include "../document/DocumentFixtures.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace LumistoTest {

inline SyntheticGelOptions tableGel()
{
    SyntheticGelOptions options;
    options.width = 600;
    options.height = 400;
    options.laneCount = 4;
    options.seed = 5;
    return options;
}

// Lanes made by hand with the given numbers of bands, evenly spread; the
// second lane is labelled "ladder". The frame id is returned.
inline int32_t addLanesWithBands(ScanDataItem& document, const std::vector<int>& bandCounts)
{
    LaneAndBandManager* manager = document.laneAndBandManager();
    const int32_t id =
        document.laneAndBandController()->createLanesManually(static_cast<int>(bandCounts.size()), 0.1f);
    auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(id));
    for (std::size_t i = 0; i < bandCounts.size(); ++i) {
        OstrelNative::Lane& lane = *copy->lanes()[i];
        if (i == 1)
            lane.setLabel(L"ladder");
        for (int b = 0; b < bandCounts[i]; ++b) {
            const double peak = (b + 1.0) / (bandCounts[i] + 1.0);
            lane.addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.03, peak, peak + 0.03, lane));
        }
    }
    document.laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);
    return id;
}

inline OstrelNative::Volume squareVolume(int x, int y, int side)
{
    OstrelNative::Volume v(-1, OstrelNative::Volume::ShapeRectangle, OstrelNative::Volume::KindUnknown);
    v.moveTo({x, y});
    v.setSize(side, side);
    return v;
}

// Lets queued calls (the table's label edits) arrive.
inline void deliverQueuedCalls()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace LumistoTest
