/*
 * Performs or reverses one annotation change by handing the controller the new or the old copy of
 * the record. Creation and deletion mirror each other through updateAnnotation and
 * removeAnnotation, while other kinds go through restoreAnnotation in both directions.
 */
#include "document/AnnotationUndo.h"

#include "document/AnnotationEditor.h"

AnnotationUndo::AnnotationUndo(const AnnotationData& oldData, const AnnotationData& newData, int kind,
                               AnnotationEditor* controller, const QString& text, QUndoCommand* parent)
    : UndoCommand(parent)
    , mOld(oldData)
    , mNew(newData)
    , mKind(kind)
    , mController(controller)
{
    setText(text);
}

AnnotationUndo::~AnnotationUndo() = default;

void AnnotationUndo::redo()
{
    // QUndoStack::push calls redo at once, so the first call is the push itself.
    const bool first = mFirstRedo;
    mFirstRedo = false;
    if (!mController)
        return;
    switch (mKind) {
    case AnnotationEditor::ArrowCreated:
    case AnnotationEditor::TextCreated:
        // An arrow goes on to be stored here. After an undo has removed a text, first is false and
        // redo puts it back.
        if (first && !mNew.isArrow())
            return;
        mController->updateAnnotation(mNew, false);
        break;
    case AnnotationEditor::Deleted:
        mController->removeAnnotation(mNew);
        break;
    default:
        mController->restoreAnnotation(mNew);
        break;
    }
}

void AnnotationUndo::undo()
{
    if (!mController)
        return;
    switch (mKind) {
    case AnnotationEditor::ArrowCreated:
    case AnnotationEditor::TextCreated:
        mController->removeAnnotation(mOld);
        break;
    case AnnotationEditor::Deleted:
        mController->updateAnnotation(mOld, false);
        break;
    default:
        mController->restoreAnnotation(mOld);
        break;
    }
}
