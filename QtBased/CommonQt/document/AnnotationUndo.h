// The undo command of every annotation change: copies of the record before
// and after, the kind of change, and the controller that writes the manager
// and the scenes when the command is done or undone.
#pragma once

#include "document/AnnotationData.h"

#include "document/UndoCommand.h"

#include <QString>

class AnnotationEditor;

class AnnotationUndo : public UndoCommand
{
public:
    AnnotationUndo(const AnnotationData& oldData, const AnnotationData& newData, int kind,
                   AnnotationEditor* controller, const QString& text, QUndoCommand* parent = nullptr);
    ~AnnotationUndo() override;

    int id() const override { return 888; }
    void redo() override;
    void undo() override;

    const AnnotationData& oldData() const { return mOld; }
    const AnnotationData& newData() const { return mNew; }
    int kind() const { return mKind; }

private:
    AnnotationData mOld;
    AnnotationData mNew;
    int mKind;
    AnnotationEditor* mController;
    // A text annotation is stored and shown before its creation is pushed, so
    // its first redo has nothing left to do.
    bool mFirstRedo = true;
};
