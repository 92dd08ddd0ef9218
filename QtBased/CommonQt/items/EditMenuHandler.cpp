/*
 * Connects the scene's selection signal and the clipboard's change signal to two slots that
 * concrete tools implement, and keeps both connection handles so the same links can be cut before
 * the Edit actions go off.
 */
#include "items/EditMenuHandler.h"

#include "views/GraphicsScene.h"
#include "widgets/ApplicationWindow.h"

#include <QClipboard>
#include <QGuiApplication>

EditMenuHandler::~EditMenuHandler()
{
    stopServingEditMenu();
}

void EditMenuHandler::init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document)
{
    ImageViewHandler::init(applicationWindow, view, document);
    if (GraphicsScene* scene = graphicsScene())
        mSelectionConnection = connect(scene, &QGraphicsScene::selectionChanged, this,
                                       &EditMenuHandler::onSceneSelectionChanged);
    mClipboardConnection = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                   &EditMenuHandler::onClipboardChanged);
    // Both signals report changes only, so the slots run once here to match the menu to a
    // selection or clipboard content that was there before the tool.
    onSceneSelectionChanged();
    onClipboardChanged();
    setEditAction(EditSelectAll, true);
}

void EditMenuHandler::setEditAction(int code, bool enabled)
{
    if (ApplicationWindow* window = applicationWindow())
        window->setEditActionEnabled(code, enabled);
}

void EditMenuHandler::stopServingEditMenu()
{
    disconnect(mSelectionConnection);
    disconnect(mClipboardConnection);
    for (int code : {EditCopy, EditCut, EditPaste, EditDelete, EditSelectAll})
        setEditAction(code, false);
}
