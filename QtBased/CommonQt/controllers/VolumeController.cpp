/*
 * Edits make a round trip here: a user action wraps changed copies of volumes in undo commands and
 * pushes them, and the manager and the scenes change when a command calls back insertVolume,
 * updateVolume or removeVolume. Items are looked up by volume id in the registered scenes instead
 * of being kept by pointer, because an update deletes the old item and builds a new one. An item
 * edited in place reports through a queued signal, and the selection then goes down the same path.
 * The scenes own their items; the controller holds plain pointers to the scenes.
 */
#include "controllers/VolumeController.h"

#include "document/Alignment.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "items/GraphicsVolumeFreehandItem.h"
#include "items/GraphicsVolumeRectItem.h"
#include "items/GraphicsVolumeRoundItem.h"
#include "settings/FKSettings.h"
#include "views/GraphicsScene.h"

#include <QGraphicsScene>

using OstrelNative::Volume;

namespace {

// Pasting has no drawing tool to name the kind, so the shape does; a shape that is neither round
// nor freehand counts as a rectangle.
VolumeUndo::EVolumeCommand addKind(int shape)
{
    switch (shape) {
    case Volume::ShapeRound:
        return VolumeUndo::AddRound;
    case Volume::ShapeFreehand:
        return VolumeUndo::AddFreehand;
    default:
        return VolumeUndo::AddRectangle;
    }
}

VolumeUndo::EVolumeCommand deleteKind(int shape)
{
    switch (shape) {
    case Volume::ShapeRound:
        return VolumeUndo::DeleteRound;
    case Volume::ShapeFreehand:
        return VolumeUndo::DeleteFreehand;
    default:
        return VolumeUndo::DeleteRectangle;
    }
}

} // namespace

VolumeController::VolumeController(ScanDataItem* document, QObject* parent)
    : QObject(parent)
    , mDocument(document)
{
    // volumeModified is delivered through a queued connection, and Qt can store an argument of
    // this enum only if it is registered under the name used in the signal. Without it the call
    // would be dropped with a run-time warning.
    qRegisterMetaType<VolumeUndo::EVolumeCommand>("VolumeUndo::EVolumeCommand");
}

VolumeController::~VolumeController()
{
    mScenes.clear();
}

VolumeManager* VolumeController::manager() const
{
    return mDocument ? mDocument->volumeManager() : nullptr;
}

// Takes ownership in both cases, so callers can pass a bare new: the stack gets the command, or it
// is deleted here when there is no document.
void VolumeController::push(VolumeUndo* command)
{
    if (mDocument)
        mDocument->undoStack()->push(command);
    else
        delete command;
}

// Commands pushed until the matching endMacro undo and redo as one step, so each call needs its
// endMacro on every path out.
void VolumeController::beginMacro(const QString& text)
{
    if (mDocument)
        mDocument->undoStack()->beginMacro(text);
}

void VolumeController::endMacro()
{
    if (mDocument)
        mDocument->undoStack()->endMacro();
}

// Scenes -----------------------------------------------------------------------

void VolumeController::attachScene(QGraphicsScene* scene)
{
    if (!scene)
        return;
    mScenes.append(scene);
    populateScene(scene);
}

void VolumeController::detachScene(QGraphicsScene* scene)
{
    mScenes.removeAll(scene);
}

// Expects a scene without volume items: it does not look for existing ones, so a second call would
// double them.
void VolumeController::populateScene(QGraphicsScene* scene)
{
    if (VolumeManager* volumes = manager()) {
        for (const Volume& volume : volumes->volumes())
            createVolumeItem(scene, volume);
    }
}

void VolumeController::setVolumeItemsEditable(bool editable)
{
    // The mode is also kept on the scene, where createVolumeItem reads it, so items rebuilt by
    // later commands stay editable. A scene that is not a GraphicsScene has its present items
    // switched and nothing remembered.
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        if (auto* graphicsScene = qobject_cast<GraphicsScene*>(scene))
            graphicsScene->editMode = editable ? GraphicsScene::VolumeEditing : GraphicsScene::NoEditing;
        for (GraphicsVolumeItem* item : volumeItems(scene))
            setItemEditable(item, editable);
    }
}

void VolumeController::applyDisplaySettings(const ColorSettings* colors)
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    // The document needs no null check here, since manager() gives null without one. Hiding
    // deletes the items but leaves the volumes in the manager.
    if (!mDocument->displaySettings().showVolumes) {
        for (QGraphicsScene* scene : qAsConst(mScenes))
            removeVolumeItems(scene);
        return;
    }
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        for (const Volume& volume : volumes->volumes()) {
            // Items deleted while the volumes were hidden are built again here; those still
            // present are restyled in place and so keep their selection.
            if (!findVolumeItem(scene, volume.id()))
                createVolumeItem(scene, volume);
            else
                restyleVolumeItem(scene, volume.id(), colors);
        }
    }
}

void VolumeController::refreshLabels()
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        for (GraphicsVolumeItem* item : volumeItems(scene)) {
            // An item keeps its own copy of the label text, so the text has to be fetched again
            // from the stored volume. An item whose id the manager does not know keeps the text it
            // has.
            if (const Volume* stored = volumes->findVolume(item->volumeId()))
                item->setLabel(QString::fromStdWString(stored->displayLabel()));
        }
    }
}

// User actions -----------------------------------------------------------------

void VolumeController::addVolume(Volume volume, VolumeUndo::EVolumeCommand kind)
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    // A negative id marks a volume that is not stored yet, as drawn and pasted ones are. The
    // number must be set before the command is built, because the command and the selection below
    // both go by it; a volume that already has an id of 0 or more keeps it.
    if (volume.id() < 0)
        volume.setId(volumes->nextId());
    push(new VolumeUndo(volume, kind));
    // The new item is selected in the first registered scene. With the volumes hidden there is no
    // item, and nothing happens.
    if (!mScenes.isEmpty())
        selectVolumeItem(mScenes.first(), volume.id());
}

void VolumeController::pasteVolumes(const QList<Volume>& volumes, const QString& text)
{
    // The whole paste is one undo step. Numbers are handed out one volume at a time inside
    // addVolume, after the previous volume has been pushed.
    beginMacro(text);
    for (const Volume& volume : volumes)
        addVolume(volume, addKind(volume.shape()));
    endMacro();
}

void VolumeController::deleteVolumes(const QList<Volume>& volumes)
{
    // Returning early keeps an empty macro, an undo step that does nothing, off the stack.
    if (volumes.isEmpty())
        return;
    // The first volume names the kind of every command of the macro.
    const VolumeUndo::EVolumeCommand kind = deleteKind(volumes.first().shape());
    beginMacro(VolumeUndo::commandText(kind, volumes.count() > 1));
    for (const Volume& volume : volumes)
        push(new VolumeUndo(volume, kind));
    endMacro();
}

void VolumeController::deleteAllVolumes()
{
    if (VolumeManager* volumes = manager())
        deleteVolumes(volumes->volumes());
}

void VolumeController::setVolumeProperties(const Volume& volume)
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    beginMacro(VolumeUndo::commandText(VolumeUndo::ChangeProperties, false));
    // With volume 2 as the reference and volume 5 now marked, the macro first clears 2 and then
    // writes 5, so one undo restores both. If the edited volume is itself the reference, it is
    // cleared and the command after the loop sets it again. The loop ends right after its push,
    // which writes to the manager whose list is being walked.
    if (volume.isReference()) {
        // One reference volume at a time: the first one marked gives it up.
        for (const Volume& other : volumes->volumes()) {
            if (other.isReference()) {
                Volume cleared(other);
                cleared.setReference(false);
                push(new VolumeUndo(cleared, VolumeUndo::ChangeProperties));
                break;
            }
        }
    }
    push(new VolumeUndo(volume, VolumeUndo::ChangeProperties));
    endMacro();
}

void VolumeController::alignVolumes(QGraphicsScene* scene, int mode)
{
    if (!scene)
        return;
    QList<Volume> volumes = selectedVolumes(scene);
    if (volumes.count() < 2)
        return;
    // If nothing moved, no undo step is made. If something did, the whole selection is pushed,
    // including volumes that were already in line.
    if (alignVolumeList(volumes, scene->sceneRect(), mode))
        pushModifiedVolumes(volumes, tr("Align Volumes"));
}

bool VolumeController::alignVolumeList(QList<Volume>& volumes, const QRectF& sceneRect, int mode)
{
    AlignmentBounds bounds = invertedSceneBounds(sceneRect);
    // Two passes are needed, since the bounds must have taken in every volume before the first
    // offset is worked out.
    for (const Volume& volume : qAsConst(volumes)) {
        const OstrelNative::PixelRect r = volume.boundingRect();
        widenBounds(bounds, r.left, r.top, r.right, r.bottom);
    }
    bool moved = false;
    for (Volume& volume : volumes) {
        const OstrelNative::PixelRect r = volume.boundingRect();
        const QPoint offset = alignmentOffset(mode, bounds, r.left, r.top, r.right, r.bottom);
        if (offset.isNull())
            continue;
        const OstrelNative::IntPoint at = volume.position();
        // The call stands before the || on purpose: the other way round, the first success would
        // stop the remaining volumes from being moved. The offset is added to the volume's own
        // position, which need not be a corner of its bounding box.
        moved = volume.moveTo({at.x + offset.x(), at.y + offset.y()}) || moved;
    }
    return moved;
}

void VolumeController::pushModifiedVolumes(const QList<Volume>& volumes, const QString& text)
{
    // Callers may pass an empty list, as nudging does when every volume is held at the image's
    // edge; no step is recorded then.
    if (volumes.isEmpty())
        return;
    // Every inner command swaps whole volumes, so one kind serves every edit;
    // only the macro's text names it.
    beginMacro(text);
    for (const Volume& volume : volumes)
        push(new VolumeUndo(volume, VolumeUndo::MoveRectangle));
    endMacro();
}

void VolumeController::viewModifiedVolume(VolumeUndo::EVolumeCommand kind, QGraphicsScene* scene)
{
    // The whole selection is read, not just the item that sent the signal, so volumes edited
    // together become one step. The kind serves the macro's text alone.
    const QList<Volume> volumes = selectedVolumes(scene);
    pushModifiedVolumes(volumes, VolumeUndo::commandText(kind, volumes.count() > 1));
}

// Model updates ----------------------------------------------------------------

void VolumeController::insertVolume(const Volume& volume)
{
    if (VolumeManager* volumes = manager())
        volumes->mAddVolume(volume);
    // With the volumes hidden the items come back when they are shown again.
    const bool shown = mDocument && mDocument->displaySettings().showVolumes;
    // The lookup guards against a second item for the same id in a scene.
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        if (shown && !findVolumeItem(scene, volume.id()))
            createVolumeItem(scene, volume);
    }
    refreshLabels();
}

void VolumeController::updateVolume(const Volume& volume)
{
    if (VolumeManager* volumes = manager())
        volumes->mUpdateVolume(&volume);
    // A scene with no item for the volume is left without one, so an update does not bring hidden
    // volumes back.
    for (QGraphicsScene* scene : qAsConst(mScenes))
        replaceVolumeItem(scene, volume);
    refreshLabels();
}

void VolumeController::removeVolume(const Volume& volume)
{
    if (VolumeManager* volumes = manager())
        volumes->mDeleteVolume(volume.id());
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeVolumeItem(scene, volume.id());
    refreshLabels();
}

// Scene helpers ------------------------------------------------------------------

GraphicsVolumeItem* VolumeController::createVolumeItem(QGraphicsScene* scene, const Volume& volume)
{
    if (!scene)
        return nullptr;
    const ColorSettings colors = FKSettings().colorSettings();
    const bool showLabel = mDocument && mDocument->displaySettings().showVolumesLabel;
    GraphicsVolumeItem* item = nullptr;
    switch (volume.shape()) {
    case Volume::ShapeRectangle:
        item = new GraphicsVolumeRectItem(volume, colors, showLabel);
        break;
    case Volume::ShapeRound:
        item = new GraphicsVolumeRoundItem(volume, colors, showLabel);
        break;
    case Volume::ShapeFreehand:
        item = new GraphicsVolumeFreehandItem(volume, colors, showLabel);
        break;
    default:
        return nullptr;
    }
    // From here the scene owns the item. An unknown shape has already returned null, so callers
    // must test the result.
    scene->addItem(item);
    item->setZValue(GraphicsVolumeItem::kZValue);
    // Editing is allowed if the scene is a GraphicsScene in volume editing mode; in any other
    // scene the item is built read-only.
    auto* graphicsScene = qobject_cast<GraphicsScene*>(scene);
    item->setEditable(graphicsScene && graphicsScene->editMode == GraphicsScene::VolumeEditing);
    // Queued: recording the edit deletes the item that reported it.
    connect(item, &GraphicsVolumeItem::volumeModified, this, &VolumeController::viewModifiedVolume,
            Qt::QueuedConnection);
    return item;
}

QList<GraphicsVolumeItem*> VolumeController::volumeItems(QGraphicsScene* scene) const
{
    QList<GraphicsVolumeItem*> items;
    if (!scene)
        return items;
    // The result is a separate list, so callers can delete the items while they walk it.
    for (QGraphicsItem* item : scene->items()) {
        if (GraphicsVolumeItem* volumeItem = volumeItemCast(item))
            items.append(volumeItem);
    }
    return items;
}

QList<Volume> VolumeController::selectedVolumes(QGraphicsScene* scene) const
{
    QList<Volume> volumes;
    if (!scene)
        return volumes;
    for (QGraphicsItem* item : scene->selectedItems()) {
        // The volume comes from the item and not from the manager, so an edit made on the item but
        // not yet recorded is included. That is how viewModifiedVolume gets the new geometry.
        if (GraphicsVolumeItem* volumeItem = volumeItemCast(item))
            volumes.append(volumeItem->currentVolume(true));
    }
    return volumes;
}

GraphicsVolumeItem* VolumeController::findVolumeItem(QGraphicsScene* scene, int id) const
{
    if (!scene)
        return nullptr;
    for (QGraphicsItem* item : scene->items()) {
        GraphicsVolumeItem* volumeItem = volumeItemCast(item);
        if (volumeItem && volumeItem->data(GraphicsVolumeItem::kIdKey).toInt() == id)
            return volumeItem;
    }
    return nullptr;
}

void VolumeController::replaceVolumeItem(QGraphicsScene* scene, const Volume& volume)
{
    GraphicsVolumeItem* old = findVolumeItem(scene, volume.id());
    if (!old)
        return;
    // The selection is read before the item is deleted, because the replacement starts unselected.
    // Removing the item first hands its ownership back from the scene, so the delete is ours to
    // make.
    const bool selected = old->isSelected();
    scene->removeItem(old);
    delete old;
    if (GraphicsVolumeItem* item = createVolumeItem(scene, volume))
        item->setSelected(selected);
}

void VolumeController::removeVolumeItem(QGraphicsScene* scene, int id)
{
    if (GraphicsVolumeItem* item = findVolumeItem(scene, id)) {
        scene->removeItem(item);
        delete item;
        scene->update(scene->sceneRect());
    }
}

void VolumeController::removeVolumeItems(QGraphicsScene* scene)
{
    // A null scene gives an empty list, so the loop needs no check of its own, unlike the repaint
    // after it.
    for (GraphicsVolumeItem* item : volumeItems(scene)) {
        scene->removeItem(item);
        delete item;
    }
    if (scene)
        scene->update(scene->sceneRect());
}

void VolumeController::restyleVolumeItem(QGraphicsScene* scene, int id, const ColorSettings* colors)
{
    GraphicsVolumeItem* item = findVolumeItem(scene, id);
    if (!item)
        return;
    item->setShowLabel(mDocument && mDocument->displaySettings().showVolumesLabel);
    if (colors)
        item->setColorSettings(*colors);
}

void VolumeController::selectVolumeItem(QGraphicsScene* scene, int id)
{
    // This adds to the scene's selection without clearing it, so each volume of a paste ends up
    // selected.
    if (GraphicsVolumeItem* item = findVolumeItem(scene, id))
        item->setSelected(true);
}

void VolumeController::setItemEditable(GraphicsVolumeItem* item, bool editable)
{
    if (item)
        item->setEditable(editable);
}

GraphicsVolumeItem* volumeItemCast(QGraphicsItem* item)
{
    if (!item)
        return nullptr;
    // The cast is unchecked and rests on the type number, so a new volume item class must be
    // listed here or the controller and the image handler will not see it.
    switch (item->type()) {
    case GraphicsVolumeRectItem::Type:
    case GraphicsVolumeRoundItem::Type:
    case GraphicsVolumeFreehandItem::Type:
        return static_cast<GraphicsVolumeItem*>(item);
    default:
        return nullptr;
    }
}
