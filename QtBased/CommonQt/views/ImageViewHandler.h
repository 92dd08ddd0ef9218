// A mouse tool of an image view. The view offers every key, mouse and wheel
// event to its tools, in priority order, before anything else sees it; the
// first tool that answers true takes the event. Tools paint over the image and
// the scene items in viewport pixels and receive the Edit menu's commands.
#pragma once

#include <QObject>
#include <QRectF>

class ApplicationWindow;
class GraphicsScene;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class ScanDataItem;
class ZoomViewWidget;

// Edit action codes sent by the Edit menu; undo (0) and redo (1) never reach tools.
enum EEditAction {
    EditUndo = 0,
    EditRedo = 1,
    EditCopy = 2,
    EditCut = 3,
    EditPaste = 4,
    EditDelete = 5,
    EditSelectAll = 6
};

class ImageViewHandler : public QObject
{
public:
    // Every tool of the program uses this priority.
    static constexpr int kDefaultPriority = 2;

    ImageViewHandler(int id, int priority);
    ~ImageViewHandler() override;

    int id() const { return mId; }
    int priority() const { return mPriority; }
    ZoomViewWidget* view() const { return mView; }
    ScanDataItem* document() const { return mDocument; }
    ApplicationWindow* applicationWindow() const { return mApplicationWindow; }

    // The painter paints in viewport pixels; the rectangle is the exposed part of the scene.
    virtual void paint(QPainter* painter, const QRectF& exposed);
    virtual bool keyPressEvent(QKeyEvent* event);
    virtual bool mousePressEvent(QMouseEvent* event);
    virtual bool mouseMoveEvent(QMouseEvent* event);
    virtual bool mouseReleaseEvent(QMouseEvent* event);
    virtual bool mouseDoubleClickEvent(QMouseEvent* event);
    virtual bool wheelEvent(QWheelEvent* event);
    virtual void enterEvent(QEvent* event);
    virtual void leaveEvent(QEvent* event);
    // Stores the three; none of them is owned.
    virtual void init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document);
    virtual bool editAction(int code);

    // The scene of the tool's view; null while the tool has no view.
    GraphicsScene* graphicsScene() const;

private:
    int mId;
    int mPriority;
    ZoomViewWidget* mView = nullptr;
    ScanDataItem* mDocument = nullptr;
    ApplicationWindow* mApplicationWindow = nullptr;
};
