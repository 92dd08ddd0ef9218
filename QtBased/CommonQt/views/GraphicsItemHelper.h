// Behaviour switches shared by the image views' editable items.
#pragma once

class GraphicsItemHelper
{
public:
    virtual ~GraphicsItemHelper() = default;

    void setKeepInImage(bool on) { keepInImage = on; }
    void setSnapToPixels(bool on) { snapToPixels = on; }
    void setAlwaysShowHandles(bool on) { alwaysShowHandles = on; }
    void setResizable(bool on) { resizable = on; }

    // Moving and resizing stay inside the image rectangle of the item's GraphicsScene.
    bool keepInImage = false;
    // The dragged point of a resize, and the position after every release, are whole units.
    bool snapToPixels = false;
    // The outline and handles show even when the item is not selected.
    bool alwaysShowHandles = false;
    // Edges and corners are handles that resize the item.
    bool resizable = false;
};
