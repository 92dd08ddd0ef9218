// A mouse tool that serves the Edit menu for the items of its view: while it
// is on a view it follows the scene's selection and the clipboard and switches
// Copy, Cut, Paste and Delete accordingly, with Select All always on; when it
// goes, all five go off.
#pragma once

#include "views/ImageViewHandler.h"

class EditMenuHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    using ImageViewHandler::ImageViewHandler;
    ~EditMenuHandler() override;

    void init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document) override;

public slots:
    virtual void onSceneSelectionChanged() = 0;
    virtual void onClipboardChanged() = 0;

protected:
    void setEditAction(int code, bool enabled);
    // Stops following the scene and the clipboard and switches the Edit
    // actions off; a tool's destructor calls it before taking its own items
    // down, so no late report reaches a half-destroyed tool.
    void stopServingEditMenu();

private:
    QMetaObject::Connection mSelectionConnection;
    QMetaObject::Connection mClipboardConnection;
};
