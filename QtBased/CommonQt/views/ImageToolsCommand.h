// The undoable flips, quarter turns, half turn and inversion of a document's
// first channel. Flips, the half turn and the inversion work in place and are
// their own inverse, so the command keeps no pixels; an inversion remembers
// the data ceiling it replaced.
#pragma once

#include "document/UndoCommand.h"

#include <QCoreApplication>

#include <cstdint>

class ImageToolsCommand : public UndoCommand
{
    Q_DECLARE_TR_FUNCTIONS(ImageToolsCommand)

public:
    enum EImageTool {
        VerticalFlip = 0,
        HorizontalFlip = 1,
        RotateLeft = 2,
        RotateRight = 3,
        Rotate180 = 4,
        InvertData = 5
    };

    explicit ImageToolsCommand(int kind, QUndoCommand* parent = nullptr);
    ~ImageToolsCommand() override;

    void redo() override;
    void undo() override;

    int kind() const { return mKind; }
    static QString kindText(int kind);

private:
    // Runs the operation of the kind; reverse turns a quarter turn the other way.
    void apply(bool reverse);
    void quarterTurn(bool left);

    int mKind;
    // The data ceiling before an inversion; -1 while none has run.
    int32_t mSavedDataCeiling = -1;
};
