#include "wizards/WorkAreaFit.h"

#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace
{

QMargins framedMargins(const QWidget* window)
{
    return window && window->isVisible() ? WindowPlacement::frameMargins(window) : QMargins();
}

class WorkAreaFitter : public QObject
{
public:
    WorkAreaFitter(QWidget* window, QScrollArea* scroller)
        : QObject(window)
        , mWindow(window)
        , mScroller(scroller)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the dialog centres itself over its parent within the work area.
        if (watched == mWindow && event->type() == QEvent::Show && !event->spontaneous())
            fit();
        return false;
    }

private:
    void fit()
    {
        const QScreen* screen = mWindow->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect workArea = screen->availableGeometry();
        const QMargins frame = expectedFrameMargins(mWindow);
        shrink(workArea.marginsRemoved(frame).size());
        // Where it was placed before any window on the screen had a frame to
        // learn from (its title bar would lie above the screen), the frame is
        // moved into the work area.
        const QRect client = mWindow->geometry();
        const QRect outer = client.marginsAdded(frame);
        const QRect placed = WindowPlacement::onScreen(outer, {workArea}, workArea);
        if (placed.topLeft() != outer.topLeft())
            mWindow->setGeometry(client.translated(placed.topLeft() - outer.topLeft()));
    }

    void shrink(const QSize& room)
    {
        if (mScroller) {
            // From the natural size each time: the screen may have changed.
            mScroller->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            if (QLayout* layout = mWindow->layout())
                layout->activate();
            const QSize natural = mWindow->sizeHint().expandedTo(mWindow->minimumSizeHint());
            const QSize scrollerNatural = mScroller->sizeHint();
            const QSize over = (natural - room).expandedTo(QSize(0, 0));
            if (over.width() == 0 && over.height() == 0)
                return;
            const QSize least = mScroller->minimumSizeHint();
            if (over.height() > 0)
                mScroller->setMaximumHeight(std::max(least.height(), scrollerNatural.height() - over.height()));
            if (over.width() > 0)
                mScroller->setMaximumWidth(std::max(least.width(), scrollerNatural.width() - over.width()));
            if (QLayout* layout = mWindow->layout())
                layout->activate();
        }
        const QSize size = mWindow->size();
        const QSize bounded = size.boundedTo(room).expandedTo(mWindow->minimumSize());
        if (bounded != size)
            mWindow->resize(bounded);
    }

    QPointer<QWidget> mWindow;
    QPointer<QScrollArea> mScroller;
};

} // namespace

void fitToWorkArea(QWidget* window, QScrollArea* scroller)
{
    new WorkAreaFitter(window, scroller);
}

QMargins expectedFrameMargins(const QWidget* window)
{
    QMargins frame = framedMargins(window);
    if (frame.isNull() && window->parentWidget())
        frame = framedMargins(window->parentWidget()->window());
    if (frame.isNull()) {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            frame = framedMargins(other);
            if (!frame.isNull())
                break;
        }
    }
    // Without a framed window to learn from: a title bar and borders larger
    // than most window managers draw.
    return frame.isNull() ? QMargins(10, 40, 10, 10) : frame;
}
