// The undoable change of a document's description. Undo and redo are the same
// swap of the held text with the document's, so repeating the command
// toggles between the two descriptions.
#pragma once

#include "document/UndoCommand.h"

#include <QString>

class ImageInfoCommand : public UndoCommand
{
public:
    explicit ImageInfoCommand(const QString& description, QUndoCommand* parent = nullptr);
    ~ImageInfoCommand() override;

    void undo() override;
    void redo() override;

private:
    void swapDescription();

    QString mDescription;
};
