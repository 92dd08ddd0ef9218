/*
 * Looks up a command's document and works on its channel 0; a command without a document yields
 * null or no report.
 */
#include "views/ImageEditSupport.h"

#include "document/ScanDataItem.h"
#include "document/UndoCommand.h"
#include "document/UndoStack.h"

#include "system/Exception.h"

ScanImage* editedImage(const UndoCommand& command)
{
    ScanDataItem* document = command.document();
    return document ? document->channelImage(0) : nullptr;
}

void notifyImageEdited(const UndoCommand& command, bool resetDisplay)
{
    ScanDataItem* document = command.document();
    if (!document)
        return;
    try {
        document->imageDataModified(0, resetDisplay);
    } catch (const OstrelNative::Exception& e) {
        // The exception ends here, so the caller runs on as after a success.
        document->undoStack()->showError(command.text(), e.message());
    }
}
