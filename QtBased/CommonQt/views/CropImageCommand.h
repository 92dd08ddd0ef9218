// The undoable crop of a document's first channel to one rectangle. The
// command keeps the whole previous image (and its physical size) while it is
// done, and gives it back on undo.
#pragma once

#include "document/UndoCommand.h"

#include "image/RawImage.h"
#include "model/Geometry.h"

#include <QCoreApplication>

#include <memory>

class CropImageCommand : public UndoCommand
{
    Q_DECLARE_TR_FUNCTIONS(CropImageCommand)

public:
    // Inclusive pixel indices, top the smaller row index. The part outside the
    // image is dropped.
    explicit CropImageCommand(const OstrelNative::PixelRect& rect, QUndoCommand* parent = nullptr);
    ~CropImageCommand() override;

    void redo() override;
    void undo() override;

    OstrelNative::PixelRect cropRect() const { return mRect; }
    // The image before the crop; null while the command is undone.
    const OstrelNative::RawImage* previousImage() const { return mPreviousImage.get(); }

private:
    OstrelNative::PixelRect mRect;
    std::unique_ptr<OstrelNative::RawImage> mPreviousImage;
    float mPreviousWidthMm = 0.0f;
    float mPreviousHeightMm = 0.0f;
};
