// The undo command of every volume change and of the volume analysis
// settings. A volume command keeps a snapshot of one volume and, for the edit
// kinds, exchanges it with the document's volume, so that undo and redo are
// the same operation; a settings command exchanges one stored value with the
// manager's.
#pragma once

#include "volumes/Volume.h"

#include "document/UndoCommand.h"

#include <QString>

#include <memory>

class VolumeUndo : public UndoCommand
{
public:
    enum EVolumeCommand {
        AddRectangle = 0,
        ResizeRectangle = 1,
        RotateRectangle = 2,
        MoveRectangle = 3,
        DeleteRectangle = 4,
        AddRound = 5,
        ResizeRound = 6,
        MoveRound = 7,
        DeleteRound = 8,
        AddFreehand = 9,
        EditFreehand = 10,
        MoveFreehand = 11,
        DeleteFreehand = 12,
        ChangeProperties = 13,
        ChangeBackgroundMethod = 14,
        ChangeRegressionMethod = 15,
        ChangeRegressionOrigin = 16,
        ChangeQuantityUnits = 17
    };

    VolumeUndo(const OstrelNative::Volume& volume, EVolumeCommand kind, QUndoCommand* parent = nullptr);
    VolumeUndo(int value, EVolumeCommand kind, QUndoCommand* parent = nullptr);
    ~VolumeUndo() override;

    static QString commandText(int kind, bool several);

    void redo() override;
    void undo() override;

    const OstrelNative::Volume* snapshot() const { return mSnapshot.get(); }
    int savedValue() const { return mSavedValue; }
    EVolumeCommand kind() const { return mKind; }

private:
    void exchange();
    void insert();
    void remove();
    void swap();
    void swapSetting();

    std::unique_ptr<OstrelNative::Volume> mSnapshot;
    int mSavedValue = -1;
    EVolumeCommand mKind;
};

Q_DECLARE_METATYPE(VolumeUndo::EVolumeCommand)
