// A document's controllers are made here, beside them, because they sit above
// the scene items they build: the document holds them by pointer and reaches
// them through its signals and the editor interfaces of its own layer.
#include "document/ScanDataItem.h"

#include "controllers/AnnotationController.h"
#include "controllers/LaneAndBandController.h"
#include "controllers/VolumeController.h"

#include <QGraphicsScene>

void ScanDataItem::createControllers()
{
    auto* annotations = new AnnotationController(this, this);
    mAnnotationController = annotations;
    mAnnotationEditor = annotations;
    auto* lanes = new LaneAndBandController(this, this);
    mLaneAndBandController = lanes;
    mLaneAndBandEditor = lanes;
    auto* volumes = new VolumeController(this, this);
    mVolumeController = volumes;
    mVolumeEditor = volumes;

    // Annotations, then lane frames, then volumes hear each signal.
    connect(this, &ScanDataItem::sceneAttached, annotations, &AnnotationController::attachScene);
    connect(this, &ScanDataItem::sceneAttached, lanes, &LaneAndBandController::attachScene);
    connect(this, &ScanDataItem::sceneAttached, volumes, &VolumeController::attachScene);
    connect(this, &ScanDataItem::displaySettingsChanged, annotations, &AnnotationController::applyDisplaySettings);
    connect(this, &ScanDataItem::displaySettingsChanged, lanes, [lanes] { lanes->refreshItems(nullptr); });
    connect(this, &ScanDataItem::displaySettingsChanged, volumes, [volumes] { volumes->applyDisplaySettings(nullptr); });
}
