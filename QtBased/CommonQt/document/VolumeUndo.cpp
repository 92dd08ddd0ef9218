#include "document/VolumeUndo.h"

VolumeUndo::VolumeUndo(const OstrelNative::Volume& volume, EVolumeCommand kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , mSnapshot(new OstrelNative::Volume(volume))
    , mKind(kind)
{
    setText(commandText(kind, false));
}

VolumeUndo::VolumeUndo(int value, EVolumeCommand kind, QUndoCommand* parent)
    : QUndoCommand(parent)
    , mSavedValue(value)
    , mKind(kind)
{
    setText(commandText(kind, false));
}

VolumeUndo::~VolumeUndo() = default;

QString VolumeUndo::commandText(int, bool)
{
    return QString();
}

void VolumeUndo::redo() {}
void VolumeUndo::undo() {}
void VolumeUndo::insert() {}
void VolumeUndo::remove() {}
void VolumeUndo::swap() {}
void VolumeUndo::swapSetting() {}
