// The scene of an image view. Its coordinates are image pixels; it carries the
// state that the view's mouse tools and scene items share.
#pragma once

#include <QGraphicsScene>
#include <QRect>

class ApplicationWindow;

class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // Which tool owns the items' editing.
    enum EEditMode { AnnotationEditing = 0, VolumeEditing = 1, NoEditing = 2 };

    explicit GraphicsScene(QObject* parent = nullptr);
    ~GraphicsScene() override;

    int editMode = NoEditing;
    // Set by an item that handled a mouse press; the view clears it before every press it passes on.
    bool pressTaken = false;
    // (0, 0, width, height) of the shown image; items keep themselves inside it.
    QRect imageRect;
    ApplicationWindow* applicationWindow = nullptr;
};
