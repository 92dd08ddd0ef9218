// What the image edit commands share: the image they work on (channel 0 of
// their document) and the report that its pixels changed.
#pragma once

class ScanImage;
class UndoCommand;

// Channel 0's image of the command's document; null without one.
ScanImage* editedImage(const UndoCommand& command);

// Tells the document that channel 0's pixels changed. A lane frame or volume
// that cannot be measured on the new pixels is reported in the stack's error
// box; the pixel change stands and the command stays undoable, so nothing is
// left changed without a way back.
void notifyImageEdited(const UndoCommand& command, bool resetDisplay);
