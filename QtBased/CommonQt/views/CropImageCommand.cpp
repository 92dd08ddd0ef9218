/*
 * Swaps a document's image for its cropped copy and back again. redo cuts the rectangle out of the
 * current image and keeps the replaced one in mPreviousImage; undo moves that one back, so a later
 * redo crops afresh. When no crop could be made nothing is kept, and undo then does nothing.
 */
#include "views/CropImageCommand.h"

#include "views/ImageEditSupport.h"

#include "document/ScanImage.h"

#include "image/ImageTools.h"

CropImageCommand::CropImageCommand(const OstrelNative::PixelRect& rect, QUndoCommand* parent)
    : UndoCommand(parent), mRect(rect)
{
    setText(tr("Crop Image"));
}

CropImageCommand::~CropImageCommand() = default;

void CropImageCommand::redo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !image->rawImage())
        return;
    OstrelNative::RawImage* current = image->rawImage();
    OstrelNative::ImageTools tools(current);
    std::unique_ptr<OstrelNative::RawImage> cropped = tools.crop(mRect.left, mRect.bottom, mRect.right, mRect.top);
    if (!cropped)
        return;

    const int32_t oldWidth = current->width();
    const int32_t oldHeight = current->height();
    // Read before the cropped image is moved away below.
    const int32_t newWidth = cropped->width();
    const int32_t newHeight = cropped->height();
    mPreviousWidthMm = image->widthMm();
    mPreviousHeightMm = image->heightMm();
    // The kept image must not depend on a mapping of the scan file.
    current->makeWritable();
    mPreviousImage = image->exchangeRawImage(std::move(cropped));
    // The physical size shrinks with the pixel count, so the resolution stays the same: 100 mm
    // over 1000 pixels cropped to 250 pixels becomes 25 mm.
    image->setSizeMm(mPreviousWidthMm * static_cast<float>(newWidth) / static_cast<float>(oldWidth),
                     static_cast<float>(newHeight) * mPreviousHeightMm / static_cast<float>(oldHeight));
    notifyImageEdited(*this, false);
}

void CropImageCommand::undo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !mPreviousImage)
        return;
    // The move leaves mPreviousImage null, which marks the command as undone.
    std::unique_ptr<OstrelNative::RawImage> cropped = image->exchangeRawImage(std::move(mPreviousImage));
    image->setSizeMm(mPreviousWidthMm, mPreviousHeightMm);
    // The views hear of the change before the cropped pixels go away.
    notifyImageEdited(*this, false);
    cropped.reset();
}
