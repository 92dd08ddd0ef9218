/*
 * Turns the edited image by a fixed angle as an undoable step. The command owns the original while
 * the turned image is in the document; undo swaps it back and discards the turned one, so each
 * redo computes the rotation again.
 */
#include "views/RotateImageCommand.h"

#include "views/ImageEditSupport.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "widgets/ProgressDialog.h"

#include "image/ImageTools.h"

RotateImageCommand::RotateImageCommand(double angle, QWidget* progressParent, QUndoCommand* parent)
    : UndoCommand(parent), mAngle(angle), mProgressParent(progressParent)
{
    setText(tr("Rotate Image"));
}

RotateImageCommand::~RotateImageCommand() = default;

void RotateImageCommand::redo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !image->rawImage())
        return;
    OstrelNative::RawImage* current = image->rawImage();
    const float widthMm = image->widthMm();
    const float heightMm = image->heightMm();
    // An image without a physical size turns with square pixels and keeps
    // having no size; the rotation needs some pixel aspect to work with.
    const bool hasSize = widthMm > 0.0f && heightMm > 0.0f;
    // Replaced in the document only when the image had a physical size.
    float turnedSize[2] = {0.0f, 0.0f};
    std::unique_ptr<OstrelNative::RawImage> turned;
    {
        const UndoStack::BusyScope busy(document()->undoStack());
        ProgressDialog progress(mProgressParent);
        progress.setText(tr("Rotating Image").toStdWString());
        progress.start();
        OstrelNative::ImageTools tools(current);
        turned = tools.rotate(mAngle, hasSize ? widthMm : static_cast<float>(current->width()),
                              hasSize ? heightMm : static_cast<float>(current->height()), turnedSize, &progress);
        progress.finish();
    }
    // Without a result nothing has been changed yet, and mPreviousImage stays null, so undo does
    // nothing either.
    if (!turned)
        return;

    mPreviousWidthMm = widthMm;
    mPreviousHeightMm = heightMm;
    current->makeWritable();
    mPreviousImage = image->exchangeRawImage(std::move(turned));
    if (hasSize)
        image->setSizeMm(turnedSize[0], turnedSize[1]);
    notifyImageEdited(*this, false);
}

void RotateImageCommand::undo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !mPreviousImage)
        return;
    // The move empties mPreviousImage, so a second undo without a redo returns early.
    std::unique_ptr<OstrelNative::RawImage> turned = image->exchangeRawImage(std::move(mPreviousImage));
    image->setSizeMm(mPreviousWidthMm, mPreviousHeightMm);
    notifyImageEdited(*this, false);
    // Released only after the notification, so the turned pixels still exist while listeners
    // switch to the restored image.
    turned.reset();
}
