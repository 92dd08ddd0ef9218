// The undoable changes of lane frames, lanes, bands and the quantity settings.
// A frame command keeps a complete snapshot of a lane frame and exchanges it
// with the document's frame of the same id, so undo and redo are the same
// operation; creating and deleting all lanes insert or remove the snapshot.
// The quantity-setting commands exchange one setting value with the manager.
#pragma once

#include "document/UndoCommand.h"

#include "model/LaneFrame.h"

#include <QMetaType>

#include <cstdint>
#include <memory>

class LaneAndBandUndo : public UndoCommand
{
public:
    enum ELaneAndBandCommand {
        AutomaticCreateLanes = 0,
        ManualCreateLanes = 1,
        ResizeAllLanes = 2,
        MoveAllLanes = 3,
        AdjustAllLanes = 4,
        DeleteAllLanes = 5,
        AddLane = 6,
        AdjustLane = 7,
        ChangeLaneWidth = 8,
        MoveLane = 9,
        DeleteLane = 10,
        ChangeLaneBackground = 11,
        AdjustBand = 12,
        AddBand = 13,
        DeleteBand = 14,
        DetectBands = 15,
        SetLaneLabel = 16,
        SetBandLabel = 17,
        SetReferenceBand = 18,
        SetQuantityStandardBand = 19,
        ModifyStandards = 20,
        SetQuantityRegressionMethod = 21,
        SetQuantityThroughOrigin = 22,
        SetQuantityUnits = 23
    };

    // A frame change (kinds 0 to 20). The given frame is the new state; the
    // history bits of the kind are set on it before the snapshot is taken.
    // The caller keeps the frame.
    LaneAndBandUndo(OstrelNative::LaneFrame& frame, ELaneAndBandCommand kind, QUndoCommand* parent = nullptr);
    // A quantity setting (kinds 21 to 23): the value the manager is given on
    // the first redo; the through-origin flag is passed as 0 or 1.
    LaneAndBandUndo(int32_t value, ELaneAndBandCommand kind, QUndoCommand* parent = nullptr);
    ~LaneAndBandUndo() override;

    void undo() override;
    void redo() override;

    ELaneAndBandCommand kind() const { return mKind; }
    // The state that the next undo or redo puts into the document.
    const OstrelNative::LaneFrame* snapshot() const { return mSnapshot.get(); }
    int32_t savedValue() const { return mSavedValue; }

    // The command text of a kind; empty outside 0 to 23.
    static QString commandText(int kind);
    // The lane-frame history bits a kind sets.
    static uint16_t historyBits(int kind);

private:
    void apply(bool isRedo);
    void swapLaneFrame();
    void swapQuantitySettings();

    std::unique_ptr<OstrelNative::LaneFrame> mSnapshot;
    int32_t mSavedValue = -1;
    ELaneAndBandCommand mKind;
};

Q_DECLARE_METATYPE(LaneAndBandUndo::ELaneAndBandCommand)
