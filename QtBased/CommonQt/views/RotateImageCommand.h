// The undoable rotation of a document's first channel by any angle. The
// command keeps the whole previous image (and its physical size) while it is
// done, and gives it back on undo.
#pragma once

#include "document/UndoCommand.h"

#include "image/RawImage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

class RotateImageCommand : public UndoCommand
{
    Q_DECLARE_TR_FUNCTIONS(RotateImageCommand)

public:
    // The angle in radians turns the picture counter-clockwise on the screen.
    RotateImageCommand(double angle, QWidget* progressParent, QUndoCommand* parent = nullptr);
    ~RotateImageCommand() override;

    void redo() override;
    void undo() override;

    double angle() const { return mAngle; }
    const OstrelNative::RawImage* previousImage() const { return mPreviousImage.get(); }

private:
    double mAngle;
    QPointer<QWidget> mProgressParent;
    std::unique_ptr<OstrelNative::RawImage> mPreviousImage;
    float mPreviousWidthMm = 0.0f;
    float mPreviousHeightMm = 0.0f;
};
