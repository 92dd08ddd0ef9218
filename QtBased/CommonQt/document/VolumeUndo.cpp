/*
 * Applies and reverts one change to a document's volumes or analysis settings. The constructors
 * fill different state: a volume command holds mSnapshot, a settings command mSavedValue, and
 * mKind decides how it is used. redo and undo send the add and delete kinds to insert and remove
 * in opposite directions; the other kinds go through exchange, the same call both ways. Volume
 * changes pass through the document's volume editor, settings go straight to its volume manager.
 */
#include "document/VolumeUndo.h"

#include "document/ScanDataItem.h"
#include "document/VolumeEditor.h"
#include "document/VolumeManager.h"

#include <QObject>

VolumeUndo::VolumeUndo(const OstrelNative::Volume& volume, EVolumeCommand kind, QUndoCommand* parent)
    : UndoCommand(parent)
    , mSnapshot(new OstrelNative::Volume(volume))
    , mKind(kind)
{
    setText(commandText(kind, false));
}

// Leaves mSnapshot null, so insert, remove and swap do nothing for a command built this way; the
// value is applied only for the four settings kinds.
VolumeUndo::VolumeUndo(int value, EVolumeCommand kind, QUndoCommand* parent)
    : UndoCommand(parent)
    , mSavedValue(value)
    , mKind(kind)
{
    setText(commandText(kind, false));
}

VolumeUndo::~VolumeUndo() = default;

// The kind is the row index, so the rows have to stay in the order of EVolumeCommand and a new
// kind needs its row at its own number. Kind 3 gives "Move Rectangle Volume", or "Move Volumes"
// when several is true. A kind outside the table gives the empty text.
QString VolumeUndo::commandText(int kind, bool several)
{
    // One text for a single volume and one for a command standing for several;
    // null entries are the empty text.
    static const char* const texts[][2] = {
        {QT_TRANSLATE_NOOP("QObject", "Add Rectangle Volume"), QT_TRANSLATE_NOOP("QObject", "Add Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Resize Rectangle Volume"), QT_TRANSLATE_NOOP("QObject", "Resize Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Rotate Rectangle Volume"), nullptr},
        {QT_TRANSLATE_NOOP("QObject", "Move Rectangle Volume"), QT_TRANSLATE_NOOP("QObject", "Move Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Delete Rectangle Volume"), QT_TRANSLATE_NOOP("QObject", "Delete Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Add Round Volume"), QT_TRANSLATE_NOOP("QObject", "Add Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Resize Round Volume"), QT_TRANSLATE_NOOP("QObject", "Resize Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Move Round Volume"), QT_TRANSLATE_NOOP("QObject", "Move Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Delete Round Volume"), QT_TRANSLATE_NOOP("QObject", "Delete Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Add Freehand Volume"), QT_TRANSLATE_NOOP("QObject", "Add Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Edit Freehand Volume"), nullptr},
        {QT_TRANSLATE_NOOP("QObject", "Move Freehand Volume"), QT_TRANSLATE_NOOP("QObject", "Move Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Delete Freehand Volume"), QT_TRANSLATE_NOOP("QObject", "Delete Volumes")},
        {QT_TRANSLATE_NOOP("QObject", "Change Volume Properties"),
         QT_TRANSLATE_NOOP("QObject", "Change Volumes Properties")},
        {QT_TRANSLATE_NOOP("QObject", "Change Volume Background Method"), nullptr},
        {QT_TRANSLATE_NOOP("QObject", "Change Volume Regression Method"), nullptr},
        {QT_TRANSLATE_NOOP("QObject", "Change Volume Regression Origin"), nullptr},
        {QT_TRANSLATE_NOOP("QObject", "Change Volume Quantity Units"), nullptr},
    };
    if (kind < 0 || kind >= int(sizeof texts / sizeof texts[0]))
        return QString();
    const char* text = texts[kind][several ? 1 : 0];
    // The table only marks the texts for translation; the lookup happens here and needs the same
    // "QObject" context as the marks.
    return text ? QObject::tr(text) : QString();
}

void VolumeUndo::redo()
{
    switch (mKind) {
    case AddRectangle:
    case AddRound:
    case AddFreehand:
        insert();
        break;
    case DeleteRectangle:
    case DeleteRound:
    case DeleteFreehand:
        remove();
        break;
    default:
        exchange();
        break;
    }
}

void VolumeUndo::undo()
{
    switch (mKind) {
    case AddRectangle:
    case AddRound:
    case AddFreehand:
        remove();
        break;
    case DeleteRectangle:
    case DeleteRound:
    case DeleteFreehand:
        insert();
        break;
    default:
        exchange();
        break;
    }
}

void VolumeUndo::exchange()
{
    switch (mKind) {
    case ResizeRectangle:
    case RotateRectangle:
    case MoveRectangle:
    case ResizeRound:
    case MoveRound:
    case EditFreehand:
    case MoveFreehand:
    case ChangeProperties:
        swap();
        break;
    case ChangeBackgroundMethod:
    case ChangeRegressionMethod:
    case ChangeRegressionOrigin:
    case ChangeQuantityUnits:
        swapSetting();
        break;
    default:
        break;
    }
}

void VolumeUndo::insert()
{
    if (document() && mSnapshot)
        document()->volumeEditor()->insertVolume(*mSnapshot);
}

void VolumeUndo::remove()
{
    if (document() && mSnapshot)
        document()->volumeEditor()->removeVolume(*mSnapshot);
}

void VolumeUndo::swap()
{
    if (!document() || !mSnapshot)
        return;
    // The volume is found by id at each call, not kept as a pointer. When no volume has the id,
    // nothing is exchanged and the snapshot stays as it is.
    const OstrelNative::Volume* current = document()->volumeManager()->findVolume(mSnapshot->id());
    if (!current)
        return;
    // Copied before the update, because current may no longer show the old values afterwards. The
    // copy then becomes the snapshot, which the next undo or redo brings back.
    auto previous = std::make_unique<OstrelNative::Volume>(*current);
    document()->volumeEditor()->updateVolume(*mSnapshot);
    mSnapshot = std::move(previous);
}

void VolumeUndo::swapSetting()
{
    if (!document())
        return;
    VolumeManager* manager = document()->volumeManager();
    // setQuantitySettings takes all three values at once, so the two that this command does not
    // concern are handed back from this copy.
    const RegressionSettings settings = manager->quantitySettings();
    int previous = -1;
    switch (mKind) {
    case ChangeBackgroundMethod:
        previous = manager->backgroundMethod();
        manager->setBackgroundMethod(mSavedValue);
        break;
    case ChangeRegressionMethod:
        previous = settings.method;
        manager->setQuantitySettings(mSavedValue, settings.forceThroughOrigin, settings.units);
        break;
    case ChangeRegressionOrigin:
        previous = settings.forceThroughOrigin ? 1 : 0;
        manager->setQuantitySettings(settings.method, mSavedValue != 0, settings.units);
        break;
    case ChangeQuantityUnits:
        previous = settings.units;
        manager->setQuantitySettings(settings.method, settings.forceThroughOrigin, mSavedValue);
        break;
    default:
        return;
    }
    // With 0 saved and 1 in the manager, one call sets the manager to 0 and saves 1; the next call
    // puts the 1 back.
    mSavedValue = previous;
}
