#include "document/VolumeController.h"

#include <QGraphicsScene>

VolumeController::VolumeController(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
}

VolumeController::~VolumeController()
{
    mScenes.clear();
}

void VolumeController::attachScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    mScenes.append(scene);
    populateScene(scene);
}

void VolumeController::populateScene(QGraphicsScene*) {}
GraphicsVolumeItem* VolumeController::createVolumeItem(QGraphicsScene*, const OstrelNative::Volume&) { return nullptr; }
QList<GraphicsVolumeItem*> VolumeController::volumeItems(QGraphicsScene*) const { return {}; }
QList<OstrelNative::Volume> VolumeController::selectedVolumes(QGraphicsScene*) const { return {}; }
GraphicsVolumeItem* VolumeController::findVolumeItem(QGraphicsScene*, int) const { return nullptr; }
void VolumeController::setVolumeItemsEditable(bool) {}
void VolumeController::applyDisplaySettings(const ColorSettings*) {}
void VolumeController::refreshLabels() {}
void VolumeController::addVolume(OstrelNative::Volume, VolumeUndo::EVolumeCommand) {}
void VolumeController::pasteVolumes(const QList<OstrelNative::Volume>&, const QString&) {}
void VolumeController::deleteVolumes(const QList<OstrelNative::Volume>&) {}
void VolumeController::deleteAllVolumes() {}
void VolumeController::setVolumeProperties(const OstrelNative::Volume&) {}
void VolumeController::alignVolumes(QGraphicsScene*, int) {}
void VolumeController::pushModifiedVolumes(const QList<OstrelNative::Volume>&, const QString&) {}
bool VolumeController::alignVolumeList(QList<OstrelNative::Volume>&, const QRectF&, int) { return false; }
void VolumeController::insertVolume(const OstrelNative::Volume&) {}
void VolumeController::updateVolume(const OstrelNative::Volume&) {}
void VolumeController::removeVolume(const OstrelNative::Volume&) {}
void VolumeController::viewModifiedVolume(VolumeUndo::EVolumeCommand, QGraphicsScene*) {}

GraphicsVolumeItem* volumeItemCast(QGraphicsItem*)
{
    return nullptr;
}
