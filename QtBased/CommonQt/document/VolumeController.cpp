/*
 * Turns edits of a document's volumes into undo commands and carries model changes to the manager
 * and the attached scenes. The user actions work on copies of volumes and hand them to push, which
 * puts them on the document's undo stack; they do not write to the manager themselves. The manager
 * is written by insertVolume, updateVolume and removeVolume, which then go through the scene list.
 * An action that needs several commands wraps them in a macro, so that one undo takes back the
 * whole action.
 */
#include "document/VolumeController.h"

#include "document/Alignment.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "views/GraphicsScene.h"

#include <QGraphicsScene>

using OstrelNative::Volume;

namespace {

// Picks the command kind from the shape; a shape that is neither round nor freehand counts as a
// rectangle.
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

// The counterpart of addKind, with the same fallback to the rectangle.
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
    // Registering the enum by name lets it travel in queued signals, where Qt has to copy
    // arguments by their type name.
    qRegisterMetaType<VolumeUndo::EVolumeCommand>("VolumeUndo::EVolumeCommand");
}

VolumeController::~VolumeController()
{
    mScenes.clear();
}

// Null when there is no document, so the callers here test the result before using it.
VolumeManager* VolumeController::manager() const
{
    return mDocument ? mDocument->volumeManager() : nullptr;
}

// Takes ownership of the command. The stack runs it at once, so the change is already made when
// this returns; without a document the command is deleted here.
void VolumeController::push(VolumeUndo* command)
{
    if (mDocument)
        mDocument->undoStack()->push(command);
    else
        delete command;
}

// Commands pushed until endMacro become children of one step on the stack. Each call needs its
// endMacro, since Qt refuses undo and redo while a macro is open. Without a document both calls do
// nothing, so the pair stays balanced.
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
    // Joins the list that the model updates go through, so later changes reach this scene too;
    // populateScene deals with the volumes that exist already.
    mScenes.append(scene);
    populateScene(scene);
}

void VolumeController::populateScene(QGraphicsScene* scene)
{
    if (VolumeManager* volumes = manager()) {
        for (const Volume& volume : volumes->volumes())
            createVolumeItem(scene, volume);
    }
}

void VolumeController::setVolumeItemsEditable(bool editable)
{
    // The qAsConst keeps the loop from detaching the shared list, here and in the loops below.
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        // A plain QGraphicsScene has no edit mode; the cast gives null for it and just this step
        // is skipped.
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
    // A manager comes only from a document, so mDocument needs no test of its own here.
    if (!mDocument->displaySettings().showVolumes) {
        for (QGraphicsScene* scene : qAsConst(mScenes))
            removeVolumeItems(scene);
        return;
    }
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        for (const Volume& volume : volumes->volumes()) {
            if (!findVolumeItem(scene, volume.id()))
                createVolumeItem(scene, volume);
            else
                restyleVolumeItem(scene, volume.id(), colors);
        }
    }
}

void VolumeController::refreshLabels() {}

// User actions -----------------------------------------------------------------

void VolumeController::addVolume(Volume volume, VolumeUndo::EVolumeCommand kind)
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    // The volume is a private copy, so the id can be set here. This must happen before the command
    // is built, so that the command and the selection below use the same id; volumes read from the
    // clipboard arrive with -1.
    if (volume.id() < 0)
        volume.setId(volumes->nextId());
    push(new VolumeUndo(volume, kind));
    // Only the first scene is asked to select the volume, and first() needs a list that is not
    // empty.
    if (!mScenes.isEmpty())
        selectVolumeItem(mScenes.first(), volume.id());
}

// Each volume goes through addVolume with a kind from its own shape. The add before it has already
// run when the next id is drawn.
void VolumeController::pasteVolumes(const QList<Volume>& volumes, const QString& text)
{
    beginMacro(text);
    for (const Volume& volume : volumes)
        addVolume(volume, addKind(volume.shape()));
    endMacro();
}

void VolumeController::deleteVolumes(const QList<Volume>& volumes)
{
    // Leaves before the macro opens, which would otherwise put an empty step on the stack; first()
    // below also needs a volume.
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

// The macro holds one or two commands: when the volume is to be the reference, the old one is
// cleared first and then the new state is applied. One undo restores both. A volume that is not
// marked leaves the current reference alone.
void VolumeController::setVolumeProperties(const Volume& volume)
{
    VolumeManager* volumes = manager();
    if (!volumes)
        return;
    beginMacro(VolumeUndo::commandText(VolumeUndo::ChangeProperties, false));
    if (volume.isReference()) {
        // One reference volume at a time: the first one marked gives it up.
        for (const Volume& other : volumes->volumes()) {
            if (other.isReference()) {
                // Changes a copy, so the manager's volume keeps its old state until the command
                // runs.
                Volume cleared(other);
                cleared.setReference(false);
                push(new VolumeUndo(cleared, VolumeUndo::ChangeProperties));
                // The push has run its command, which may have changed the list, so the loop must
                // not go on over it.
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
    // The list holds copies that alignVolumeList moves; without a real move no step is added to
    // the undo history.
    if (alignVolumeList(volumes, scene->sceneRect(), mode))
        pushModifiedVolumes(volumes, tr("Align Volumes"));
}

bool VolumeController::alignVolumeList(QList<Volume>& volumes, const QRectF& sceneRect, int mode)
{
    // Starts from inverted bounds, so that widening with each volume's rectangle leaves the box
    // around all of them.
    AlignmentBounds bounds = invertedSceneBounds(sceneRect);
    for (const Volume& volume : qAsConst(volumes)) {
        const OstrelNative::PixelRect r = volume.boundingRect();
        widenBounds(bounds, r.left, r.top, r.right, r.bottom);
    }
    // Every offset is measured against the same finished bounds, which is why the moves need a
    // second loop.
    bool moved = false;
    for (Volume& volume : volumes) {
        const OstrelNative::PixelRect r = volume.boundingRect();
        const QPoint offset = alignmentOffset(mode, bounds, r.left, r.top, r.right, r.bottom);
        if (offset.isNull())
            continue;
        const OstrelNative::IntPoint at = volume.position();
        // The call to moveTo stands left of the || so that it still runs once moved is true; the
        // other way round, volumes after the first moved one would stay in place.
        moved = volume.moveTo({at.x + offset.x(), at.y + offset.y()}) || moved;
    }
    return moved;
}

void VolumeController::pushModifiedVolumes(const QList<Volume>& volumes, const QString& text)
{
    if (volumes.isEmpty())
        return;
    // Every inner command swaps whole volumes, so one kind serves every edit;
    // only the macro's text names it.
    beginMacro(text);
    // Three volumes give three commands but one undo step.
    for (const Volume& volume : volumes)
        push(new VolumeUndo(volume, VolumeUndo::MoveRectangle));
    endMacro();
}

void VolumeController::viewModifiedVolume(VolumeUndo::EVolumeCommand kind, QGraphicsScene* scene)
{
    const QList<Volume> volumes = selectedVolumes(scene);
    // The kind serves for the step's text alone. An empty selection adds no step, because
    // pushModifiedVolumes returns before it opens the macro.
    pushModifiedVolumes(volumes, VolumeUndo::commandText(kind, volumes.count() > 1));
}

// Model updates ----------------------------------------------------------------

void VolumeController::insertVolume(const Volume& volume)
{
    if (VolumeManager* volumes = manager())
        volumes->mAddVolume(volume);
    for (QGraphicsScene* scene : qAsConst(mScenes)) {
        if (!findVolumeItem(scene, volume.id()))
            createVolumeItem(scene, volume);
    }
    refreshLabels();
}

void VolumeController::updateVolume(const Volume& volume)
{
    // The manager looks up the old volume by id, so an edited volume must carry the id of the one
    // it replaces.
    if (VolumeManager* volumes = manager())
        volumes->mUpdateVolume(&volume);
    for (QGraphicsScene* scene : qAsConst(mScenes))
        replaceVolumeItem(scene, volume);
    refreshLabels();
}

void VolumeController::removeVolume(const Volume& volume)
{
    // Only the id counts here; the other values of the volume passed in are not compared.
    if (VolumeManager* volumes = manager())
        volumes->mDeleteVolume(volume.id());
    for (QGraphicsScene* scene : qAsConst(mScenes))
        removeVolumeItem(scene, volume.id());
    refreshLabels();
}

// Scene helpers ------------------------------------------------------------------
// The volume items are not part of the document model; until a scene holds
// them there is nothing to create, find, restyle or remove.

GraphicsVolumeItem* VolumeController::createVolumeItem(QGraphicsScene*, const Volume&)
{
    return nullptr;
}

QList<GraphicsVolumeItem*> VolumeController::volumeItems(QGraphicsScene*) const
{
    return {};
}

QList<Volume> VolumeController::selectedVolumes(QGraphicsScene*) const
{
    return {};
}

GraphicsVolumeItem* VolumeController::findVolumeItem(QGraphicsScene*, int) const
{
    return nullptr;
}

void VolumeController::replaceVolumeItem(QGraphicsScene*, const Volume&) {}

void VolumeController::removeVolumeItem(QGraphicsScene*, int) {}

void VolumeController::removeVolumeItems(QGraphicsScene*) {}

void VolumeController::restyleVolumeItem(QGraphicsScene*, int, const ColorSettings*) {}

void VolumeController::selectVolumeItem(QGraphicsScene*, int) {}

void VolumeController::setItemEditable(GraphicsVolumeItem*, bool) {}

GraphicsVolumeItem* volumeItemCast(QGraphicsItem*)
{
    return nullptr;
}
