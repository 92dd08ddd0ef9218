/*
 * Applies one flip, turn or inversion to the edited image and reverses it on undo. redo and undo
 * share apply, which runs the same operation both ways except for quarter turns, where the
 * direction is swapped. Around it they keep the image's history and data ceiling in step with the
 * pixels.
 */
#include "views/ImageToolsCommand.h"

#include "views/ImageEditSupport.h"

#include "document/ScanImage.h"

#include "image/ImageTools.h"
#include "system/Exception.h"

ImageToolsCommand::ImageToolsCommand(int kind, QUndoCommand* parent) : UndoCommand(parent), mKind(kind)
{
    setText(kindText(kind));
}

ImageToolsCommand::~ImageToolsCommand() = default;

QString ImageToolsCommand::kindText(int kind)
{
    switch (kind) {
    case VerticalFlip:
        return tr("Vertical Flip");
    case HorizontalFlip:
        return tr("Horizontal Flip");
    case RotateLeft:
        return tr("Rotate 90 Left");
    case RotateRight:
        return tr("Rotate 90 Right");
    case Rotate180:
        return tr("Rotate 180");
    case InvertData:
        return tr("Invert Data");
    default:
        return QString();
    }
}

void ImageToolsCommand::redo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !image->rawImage())
        return;
    // Runs before the history entry is added, so an operation that throws leaves no entry behind.
    apply(false);
    if (mKind == InvertData) {
        // The old ceiling must be saved before the next line replaces it with the image's maximum.
        mSavedDataCeiling = image->dataCeiling();
        image->setDataCeiling(image->maxValue());
    }
    image->addHistory(text());
    notifyImageEdited(*this, mKind == InvertData);
}

void ImageToolsCommand::undo()
{
    ScanImage* image = editedImage(*this);
    if (!image || !image->rawImage())
        return;
    apply(true);
    // A value of -1 means there is no saved ceiling to put back; it is reset after use so that
    // each redo saves afresh.
    if (mKind == InvertData && mSavedDataCeiling >= 0) {
        image->setDataCeiling(static_cast<uint16_t>(mSavedDataCeiling));
        mSavedDataCeiling = -1;
    }
    image->removeLastHistory();
    notifyImageEdited(*this, mKind == InvertData);
}

void ImageToolsCommand::apply(bool reverse)
{
    ScanImage* image = editedImage(*this);
    OstrelNative::ImageTools tools(image->rawImage());
    switch (mKind) {
    case VerticalFlip:
    case HorizontalFlip: {
        const bool done = mKind == VerticalFlip ? tools.flipVertical() : tools.flipHorizontal();
        if (!done && !reverse)
            throw OstrelNative::Exception(tr("Flip operation failed."));
        break;
    }
    case RotateLeft:
        // A left turn is undone by a right turn, and the other way round below.
        quarterTurn(!reverse);
        break;
    case RotateRight:
        quarterTurn(reverse);
        break;
    case Rotate180:
        tools.rotate180();
        break;
    case InvertData:
        tools.invert();
        break;
    default:
        break;
    }
}

void ImageToolsCommand::quarterTurn(bool left)
{
    ScanImage* image = editedImage(*this);
    OstrelNative::ImageTools tools(image->rawImage());
    std::unique_ptr<OstrelNative::RawImage> turned = left ? tools.rotateLeft() : tools.rotateRight();
    if (!turned)
        throw OstrelNative::Exception(tr("Rotate operation failed."));
    // Both sizes are read before either is set, otherwise one would be lost: 120 x 80 mm becomes
    // 80 x 120 mm.
    const float widthMm = image->widthMm();
    const float heightMm = image->heightMm();
    image->exchangeRawImage(std::move(turned));
    image->setWidthMm(heightMm);
    image->setHeightMm(widthMm);
}
