// The mouse tools of one view, in dispatch order (priority, then the order of
// adding). The stack owns its tools: removing one or destroying the stack
// deletes it.
#pragma once

#include <QRectF>

#include <vector>

class ImageViewHandler;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;

class ImageViewHandlerStack
{
public:
    ImageViewHandlerStack();
    virtual ~ImageViewHandlerStack();
    ImageViewHandlerStack(const ImageViewHandlerStack&) = delete;
    ImageViewHandlerStack& operator=(const ImageViewHandlerStack&) = delete;

    // Takes the tool unless one of its id is already there; a refused tool
    // stays its creator's. True when the tool was taken.
    bool add(ImageViewHandler* handler);
    // Deletes the tool of the id; false when there is none.
    bool remove(int id);
    ImageViewHandler* find(int id) const;
    // Deletes every tool.
    void clear();
    const std::vector<ImageViewHandler*>& handlers() const { return mHandlers; }

    // Every tool, in order.
    void paint(QPainter* painter, const QRectF& exposed);
    void enterEvent(QEvent* event);
    void leaveEvent(QEvent* event);
    // Tools in order until one takes the event; true when one did.
    bool keyPressEvent(QKeyEvent* event);
    bool mousePressEvent(QMouseEvent* event);
    bool mouseMoveEvent(QMouseEvent* event);
    bool mouseReleaseEvent(QMouseEvent* event);
    bool mouseDoubleClickEvent(QMouseEvent* event);
    bool wheelEvent(QWheelEvent* event);
    bool editAction(int code);

private:
    template <typename Call>
    bool offer(Call call);

    std::vector<ImageViewHandler*> mHandlers;
};
