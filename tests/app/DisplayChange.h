// A change of a document's display settings recorded as one step of its undo
// history: a change the file keeps, which marks the document modified, for the
// tests of saving, closing and the history window.
#pragma once

#include "document/DisplaySettings.h"
#include "document/ScanDataItem.h"
#include "document/UndoCommand.h"

class DisplayChange : public UndoCommand
{
public:
    DisplayChange(ScanDataItem* document, const DisplaySettings& before, const DisplaySettings& after)
        : mTarget(document), mBefore(before), mAfter(after)
    {
        setText(QStringLiteral("Display Change"));
    }
    void undo() override { mTarget->setDisplaySettings(mBefore); }
    void redo() override { mTarget->setDisplaySettings(mAfter); }

private:
    ScanDataItem* mTarget;
    DisplaySettings mBefore;
    DisplaySettings mAfter;
};
