/*
 * Swaps the held description with the document's on each undo or redo, and does nothing without a
 * document.
 */
#include "document/ImageInfoCommand.h"

#include "document/ScanDataItem.h"

#include <QObject>

ImageInfoCommand::ImageInfoCommand(const QString& description, QUndoCommand* parent)
    : UndoCommand(parent), mDescription(description)
{
    setText(QObject::tr("Modified Description"));
}

ImageInfoCommand::~ImageInfoCommand() = default;

void ImageInfoCommand::undo()
{
    swapDescription();
}

void ImageInfoCommand::redo()
{
    swapDescription();
}

void ImageInfoCommand::swapDescription()
{
    ScanDataItem* doc = document();
    if (!doc)
        return;
    // The old text must be fetched before the new one is set, or undo would have nothing to bring
    // back.
    const QString previous = doc->description();
    doc->setDescription(mDescription);
    mDescription = previous;
}
