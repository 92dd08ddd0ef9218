// Helpers for the view tests: exact viewport sizes, synthetic input events,
// mouse tools that record what they see, and developer options for one test.
#pragma once

#include "settings/DeveloperMode.h"
#include "views/ImageViewHandler.h"
#include "views/ZoomViewWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <map>
#include <string>
#include <vector>

namespace ViewTest {

// Resizes the view so that its viewport has exactly the size, and shows it.
inline void setViewportSize(QGraphicsView& view, const QSize& size)
{
    // The scroll bars' size hints give a first estimate of the room lost around the viewport. The
    // real loss depends on style and frame, so it is measured after showing and corrected once.
    const QSize extra(view.verticalScrollBar()->sizeHint().width(), view.horizontalScrollBar()->sizeHint().height());
    view.resize(size + extra);
    view.show();
    // The viewport's size is only worth measuring once the pending show and layout events have
    // run.
    QApplication::processEvents();
    // Positive where the viewport came out too large, so subtracting it shrinks the view: wanted
    // 200x150, got 215x160, the view loses 15 and 10. A negative difference enlarges it.
    const QSize off = view.viewport()->size() - size;
    if (!off.isNull()) {
        view.resize(view.size() - off);
        QApplication::processEvents();
    }
}

// Takes pos in viewport coordinates. sendEvent delivers synchronously, so the handlers have
// finished on return and the event can live on the stack.
inline void mouse(QWidget* viewport, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons,
                      modifiers);
    QApplication::sendEvent(viewport, &event);
}

// The button is passed twice because Qt counts the pressed button among those held during a press.
inline void press(QWidget* viewport, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    mouse(viewport, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

// A move has no button that caused it; a drag is expressed through the held buttons alone.
inline void move(QWidget* viewport, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    mouse(viewport, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

// By the time of a release the button no longer counts as held, so the held set is empty.
inline void release(QWidget* viewport, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    mouse(viewport, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// Only the angle delta is filled in, in eighths of a degree: 120 is one notch of a common wheel.
// The pixel delta stays null.
inline void wheel(QWidget* viewport, QPoint pos, QPoint angleDelta)
{
    QWheelEvent event(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

inline void key(QWidget* view, int keyCode, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyPress, keyCode, modifiers);
    QApplication::sendEvent(view, &event);
}

// A tool that writes what it is offered into a shared log and takes the
// events it is told to.
class RecordingTool : public ImageViewHandler
{
public:
    // Both pointers may be null. Otherwise their targets must outlive the tool, which writes to
    // them up to its destructor.
    RecordingTool(int id, int priority, std::vector<std::string>* log, bool* destroyed = nullptr)
        : ImageViewHandler(id, priority), mLog(log), mDestroyed(destroyed)
    {
    }
    ~RecordingTool() override
    {
        if (mDestroyed)
            *mDestroyed = true;
    }

    bool takePress = false;
    bool takeMove = false;
    bool takeWheel = false;
    // With -1 the tool declines every edit code except -1 itself.
    int editCodeTaken = -1;
    int paints = 0;

    bool mousePressEvent(QMouseEvent*) override { return record("press", takePress); }
    bool mouseMoveEvent(QMouseEvent*) override { return record("move", takeMove); }
    bool wheelEvent(QWheelEvent*) override { return record("wheel", takeWheel); }
    bool editAction(int code) override { return record("edit", code == editCodeTaken); }
    void paint(QPainter*, const QRectF&) override { ++paints; }

private:
    // Logs the offer whether or not it is taken, so the log shows the order in which tools were
    // asked: tool 3 offered a press adds "3:press".
    bool record(const char* what, bool take)
    {
        if (mLog)
            mLog->push_back(std::to_string(id()) + ":" + what);
        return take;
    }

    std::vector<std::string>* mLog;
    bool* mDestroyed;
};

// Developer options in force for the life of the object.
class DeveloperOptions
{
public:
    // The member initializer saves the current state before the body replaces it. Nested objects
    // must therefore end in reverse order of creation, as scoped ones do.
    explicit DeveloperOptions(const std::map<std::string, std::string>& settings) : mSaved(developerState())
    {
        DeveloperState state;
        state.mode = true;
        state.settings = settings;
        setDeveloperState(state);
    }
    ~DeveloperOptions() { setDeveloperState(mSaved); }

private:
    DeveloperState mSaved;
};

} // namespace ViewTest
