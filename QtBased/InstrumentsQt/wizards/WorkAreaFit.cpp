#include "wizards/WorkAreaFit.h"

#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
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

// The place the toolkit gives a dialog that was not placed by the program:
// centred over its parent within the work area, as QDialog's show does.
struct ToolkitPlacement : QDialog
{
    static void place(QDialog* dialog) { (dialog->*&ToolkitPlacement::adjustPosition)(dialog->parentWidget()); }
};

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
        if (watched != mWindow || event->spontaneous())
            return false;
        // Before the dialog places itself: a place chosen for its natural
        // size would no longer be centred once it shrank.
        if (event->type() == QEvent::Show) {
            fit();
        } else if (event->type() == QEvent::Hide && mMovedFromToolkitPlace) {
            // Its next show is placed by the toolkit again, as a dialog's is.
            mMovedFromToolkitPlace = false;
            mWindow->setAttribute(Qt::WA_Moved, false);
        }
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
        // A dialog goes where the toolkit puts it, centred over its parent;
        // it is placed here, at its final size, only to see whether that
        // place is whole in the work area.
        auto* dialog = qobject_cast<QDialog*>(mWindow.data());
        const bool toolkitPlaces = dialog && !dialog->testAttribute(Qt::WA_Moved);
        if (toolkitPlaces)
            ToolkitPlacement::place(dialog);
        // The toolkit keeps the window's corner, not its frame's, on the
        // screen: a title bar above the work area is moved into it.
        const QRect client = mWindow->geometry();
        const QRect outer = client.marginsAdded(frame);
        const QRect placed = WindowPlacement::onScreen(outer, {workArea}, workArea);
        if (placed.topLeft() != outer.topLeft()) {
            // Now taken as placed by the program, which the show then keeps.
            mWindow->setGeometry(client.translated(placed.topLeft() - outer.topLeft()));
            mMovedFromToolkitPlace = toolkitPlaces;
        } else if (toolkitPlaces) {
            // The show places it once more, at the same place.
            dialog->setAttribute(Qt::WA_Moved, false);
        }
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
    bool mMovedFromToolkitPlace = false;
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
