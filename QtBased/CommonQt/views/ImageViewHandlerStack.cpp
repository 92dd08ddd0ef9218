/*
 * Keeps a sorted list of tools and passes events along it. The event methods wrap one handler call
 * in a lambda for offer, which walks the list until a lambda answers true. Paint, enter and leave
 * answer false whatever the tool does, so they reach the whole list. add keeps the ids unique,
 * which find and remove rely on.
 */
#include "views/ImageViewHandlerStack.h"

#include "views/ImageViewHandler.h"

#include <algorithm>

ImageViewHandlerStack::ImageViewHandlerStack() = default;

ImageViewHandlerStack::~ImageViewHandlerStack()
{
    clear();
}

void ImageViewHandlerStack::clear()
{
    // Taken out first, so a tool's destructor never finds itself in the stack.
    std::vector<ImageViewHandler*> handlers;
    handlers.swap(mHandlers);
    for (ImageViewHandler* handler : handlers)
        delete handler;
}

bool ImageViewHandlerStack::add(ImageViewHandler* handler)
{
    if (!handler || find(handler->id()))
        return false;
    // Finds the first tool of a strictly higher number, so equal priorities keep the order of
    // adding: a new 2 put into 1, 2, 3 lands between the 2 and the 3. With no higher one it goes
    // to the end.
    const auto before = std::find_if(mHandlers.begin(), mHandlers.end(), [handler](const ImageViewHandler* h) {
        return h->priority() > handler->priority();
    });
    mHandlers.insert(before, handler);
    return true;
}

bool ImageViewHandlerStack::remove(int id)
{
    const auto it = std::find_if(mHandlers.begin(), mHandlers.end(),
                                 [id](const ImageViewHandler* h) { return h->id() == id; });
    if (it == mHandlers.end())
        return false;
    ImageViewHandler* handler = *it;
    // Erased before it is deleted, so the tool's destructor does not meet itself in the list.
    mHandlers.erase(it);
    delete handler;
    return true;
}

ImageViewHandler* ImageViewHandlerStack::find(int id) const
{
    for (ImageViewHandler* handler : mHandlers) {
        if (handler->id() == id)
            return handler;
    }
    return nullptr;
}

template <typename Call>
bool ImageViewHandlerStack::offer(Call call)
{
    // A tool may remove tools while it handles an event: walk a copy, and skip
    // tools that are gone by then.
    const std::vector<ImageViewHandler*> snapshot = mHandlers;
    for (ImageViewHandler* handler : snapshot) {
        // Compares pointers without following them, which also works for a tool already deleted.
        // Tools added during the walk are not in the copy and wait for the next event.
        if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
            continue;
        // The tool is not touched again after its call, and a true answer ends the walk.
        if (call(handler))
            return true;
    }
    return false;
}

void ImageViewHandlerStack::paint(QPainter* painter, const QRectF& exposed)
{
    // The constant false keeps the walk going. Later tools paint over earlier ones.
    offer([&](ImageViewHandler* h) { h->paint(painter, exposed); return false; });
}

void ImageViewHandlerStack::enterEvent(QEvent* event)
{
    offer([&](ImageViewHandler* h) { h->enterEvent(event); return false; });
}

void ImageViewHandlerStack::leaveEvent(QEvent* event)
{
    offer([&](ImageViewHandler* h) { h->leaveEvent(event); return false; });
}

bool ImageViewHandlerStack::keyPressEvent(QKeyEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->keyPressEvent(event); });
}

bool ImageViewHandlerStack::mousePressEvent(QMouseEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->mousePressEvent(event); });
}

bool ImageViewHandlerStack::mouseMoveEvent(QMouseEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->mouseMoveEvent(event); });
}

bool ImageViewHandlerStack::mouseReleaseEvent(QMouseEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->mouseReleaseEvent(event); });
}

bool ImageViewHandlerStack::mouseDoubleClickEvent(QMouseEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->mouseDoubleClickEvent(event); });
}

bool ImageViewHandlerStack::wheelEvent(QWheelEvent* event)
{
    return offer([&](ImageViewHandler* h) { return h->wheelEvent(event); });
}

bool ImageViewHandlerStack::editAction(int code)
{
    return offer([&](ImageViewHandler* h) { return h->editAction(code); });
}
