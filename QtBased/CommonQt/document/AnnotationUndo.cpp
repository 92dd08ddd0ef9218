#include "document/AnnotationUndo.h"

#include "document/AnnotationController.h"

AnnotationUndo::AnnotationUndo(const AnnotationData& oldData, const AnnotationData& newData, int kind,
                               AnnotationController* controller, const QString& text, QUndoCommand* parent)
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
    const bool first = mFirstRedo;
    mFirstRedo = false;
    if (!mController)
        return;
    switch (mKind) {
    case AnnotationController::ArrowCreated:
    case AnnotationController::TextCreated:
        if (first && !mNew.isArrow())
            return;
        mController->updateAnnotation(mNew, false);
        break;
    case AnnotationController::Deleted:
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
    case AnnotationController::ArrowCreated:
    case AnnotationController::TextCreated:
        mController->removeAnnotation(mOld);
        break;
    case AnnotationController::Deleted:
        mController->updateAnnotation(mOld, false);
        break;
    default:
        mController->restoreAnnotation(mOld);
        break;
    }
}
