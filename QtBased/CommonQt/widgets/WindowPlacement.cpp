/*
 * Fits window frames onto screens and clear of other windows' title bars, and finds out what a
 * window's frame really is. The placement functions are plain rectangle arithmetic on what they
 * are given. Measuring goes through framed, which on X11 converts device pixels with
 * framedFromDevice and elsewhere takes the toolkit's word. Because a frame can appear or change
 * after the window is shown, watchFrame keeps calling the caller's fit until it succeeds or time
 * runs out.
 */
#include "widgets/WindowPlacement.h"

#include "widgets/X11Frame.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Device pixels to pixels on a screen whose top-left corner both share.
double toLogical(int device, int origin, qreal ratio)
{
    // At ratio 1.5 with the screen's corner at 1920, device pixel 2220 lies at 1920 + 300 / 1.5 =
    // 2120.
    return origin + (device - origin) / ratio;
}

// A rounding error of the division is no pixel.
constexpr double kSlack = 1e-6;

// The whole pixel at or below a coordinate, and at or above it.
int wholePixelAtOrBelow(double value)
{
    // The slack makes 99.9999999 count as 100, while 99.5 still gives 99.
    return int(std::floor(value + kSlack));
}

int wholePixelAtOrAbove(double value)
{
    return int(std::ceil(value - kSlack));
}

// Looks at a shown window's frame whenever it may have changed, for a while.
class FrameWatch : public QObject
{
public:
    // The window owns the watch as its parent, so the watch cannot outlive it. The time limit runs
    // from construction, even if the window is not shown yet.
    FrameWatch(QWidget* window, std::function<bool()> fit, int boundMs)
        : QObject(window), mWindow(window), mFit(std::move(fit)), mBoundMs(boundMs)
    {
        mSince.start();
        window->installEventFilter(this);
        // A window may have no native handle before its first show; look then adds the filter
        // later, and mWatchesHandle keeps that to one time.
        if (window->windowHandle()) {
            window->windowHandle()->installEventFilter(this);
            mWatchesHandle = true;
        }
        mLook.setInterval(kLookMilliseconds);
        // The timer catches frame changes that arrive without any event to the window.
        connect(&mLook, &QTimer::timeout, this, &FrameWatch::look);
        mLook.start();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            look();
            break;
        default:
            break;
        }
        // The watch only listens: the event goes on to its receiver.
        return false;
    }

private:
    static constexpr int kLookMilliseconds = 50;

    void look()
    {
        // mLooking stops the move events caused by mFit from calling it again; mDone covers events
        // that come between finish and the actual deletion.
        if (mDone || mLooking)
            return;
        // Time is checked before the fit, so once the limit has passed mFit is not called again.
        if (mSince.elapsed() > mBoundMs) {
            finish();
            return;
        }
        if (!mWindow || !mWindow->isVisible())
            return;
        if (mWindow->windowHandle() && !mWatchesHandle) {
            mWindow->windowHandle()->installEventFilter(this);
            mWatchesHandle = true;
        }
        // A fit that moves the window reports the move at once.
        mLooking = true;
        const bool placed = mFit();
        mLooking = false;
        if (placed)
            finish();
    }

    void finish()
    {
        mDone = true;
        mLook.stop();
        if (mWindow) {
            mWindow->removeEventFilter(this);
            if (mWindow->windowHandle())
                mWindow->windowHandle()->removeEventFilter(this);
        }
        // finish can run inside this object's own event filter or timer signal, so deletion has to
        // wait for the event loop.
        deleteLater();
    }

    QPointer<QWidget> mWindow;
    std::function<bool()> mFit;
    int mBoundMs;
    QElapsedTimer mSince;
    QTimer mLook;
    bool mWatchesHandle = false;
    bool mLooking = false;
    bool mDone = false;
};

} // namespace

namespace WindowPlacement {

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect areaHolding(const QPoint& point, const QList<QRect>& screens, const QRect& fallback)
{
    // The first match wins. With available areas, a point under a panel lies in none of them and
    // gives the fallback.
    for (const QRect& candidate : screens) {
        if (candidate.contains(point))
            return candidate;
    }
    return fallback;
}

QRect onScreen(const QRect& wanted, const QList<QRect>& screens, const QRect& fallback)
{
    const QRect screen = areaHolding(wanted.topLeft(), screens, fallback);
    // A rectangle from a screen that is gone, or larger than the one that is
    // left, is kept on the screen, so the window can always be reached.
    const int width = std::min(wanted.width(), screen.width());
    const int height = std::min(wanted.height(), screen.height());
    // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a window
    // 800 wide starts at 1120 at the latest. The size was cut first, so both edges fit.
    const int x = std::max(screen.left(), std::min(wanted.left(), screen.right() - width + 1));
    const int y = std::max(screen.top(), std::min(wanted.top(), screen.bottom() - height + 1));
    return QRect(x, y, width, height);
}

bool wholeOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    // A frame straddling two screens is whole on neither and gives false.
    return std::any_of(screens.cbegin(), screens.cend(), [&frame](const QRect& area) { return area.contains(frame); });
}

QRect titleBar(const QRect& frame, const QRect& client)
{
    // Where the client area starts at the frame's top the band has no height, and coversAny and
    // clearOf ignore such an empty bar.
    return QRect(frame.left(), frame.top(), frame.width(), client.top() - frame.top());
}

bool coversAny(const QRect& frame, const QList<QRect>& titleBars)
{
    return std::any_of(titleBars.cbegin(), titleBars.cend(),
                       [&frame](const QRect& bar) { return !bar.isEmpty() && frame.intersects(bar); });
}

QRect clearOf(const QRect& frame, const QRect& titleBar, const QRect& available)
{
    if (titleBar.isEmpty() || !frame.intersects(titleBar))
        return frame;
    QRect moved = frame;
    // moveTop keeps the height and setBottom changes it: a frame from 0 to 599 under a bar ending
    // at 29 moves to 30 to 629, then is cut to 570 rows if the area ends at 599. With no room
    // below the bar, one row remains.
    moved.moveTop(titleBar.bottom() + 1);
    if (moved.bottom() > available.bottom())
        moved.setBottom(std::max(moved.top(), available.bottom()));
    return moved;
}

QMargins frameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // The toolkit can keep margins it took from a frame the window manager
    // had not yet sized; a frame that does not hold the window is none.
    if (!outer.contains(inner))
        return QMargins();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QMargins Framed::margins() const
{
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

Framed framedFromDevice(const QRect& client, const QRect& deviceFrame, const QRect& deviceWork, const QPoint& origin,
                        qreal ratio)
{
    const auto edges = [&](const QRect& device, double* left, double* top, double* right, double* bottom) {
        *left = toLogical(device.left(), origin.x(), ratio);
        *top = toLogical(device.top(), origin.y(), ratio);
        // Past the last device pixel.
        *right = toLogical(device.left() + device.width(), origin.x(), ratio);
        *bottom = toLogical(device.top() + device.height(), origin.y(), ratio);
    };
    // Edges are computed one past the last pixel and turned back into QRect's inclusive corners by
    // the - 1. At ratio 1.5 and origin 0, device pixels 100 to 400 span 66.67 to 267.33: as a
    // frame that becomes 66 to 267, as a work area 67 to 266. Uniting the frame with the client
    // keeps rounding from giving negative margins.
    double l = 0, t = 0, r = 0, b = 0;
    edges(deviceFrame, &l, &t, &r, &b);
    // The frame's pixels outward, the work area's inward.
    const QRect frame = QRect(QPoint(wholePixelAtOrBelow(l), wholePixelAtOrBelow(t)),
                              QPoint(wholePixelAtOrAbove(r) - 1, wholePixelAtOrAbove(b) - 1))
                            .united(client);
    edges(deviceWork, &l, &t, &r, &b);
    const QRect work(QPoint(wholePixelAtOrAbove(l), wholePixelAtOrAbove(t)),
                     QPoint(wholePixelAtOrBelow(r) - 1, wholePixelAtOrBelow(b) - 1));
    return Framed{frame, client, work};
}

std::optional<Framed> framed(const QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return std::nullopt;
    const QRect client = window->geometry();
    const QScreen* screen = window->screen();
    if (!screen)
        return std::nullopt;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // internalWinId does not create a native window as winId would; without one it is 0, which
        // measure refuses.
        X11Frame::Measured device;
        if (!X11Frame::measure(window->internalWinId(), &device))
            return std::nullopt;
        const qreal ratio = screen->devicePixelRatio();
        const QPoint origin = screen->geometry().topLeft();
        // The toolkit has caught up with the window system: the client area
        // it knows is the one the window system has, to its rounding.
        const auto near = [](double a, int b) { return std::abs(a - b) <= 1.0; };
        // Positions are converted relative to the screen's corner, sizes by the ratio alone.
        if (!near(toLogical(device.client.left(), origin.x(), ratio), client.left())
            || !near(toLogical(device.client.top(), origin.y(), ratio), client.top())
            || !near(device.client.width() / ratio, client.width())
            || !near(device.client.height() / ratio, client.height()))
            return std::nullopt;
        const QRect screenArea(origin, QSize(qRound(screen->geometry().width() * ratio),
                                             qRound(screen->geometry().height() * ratio)));
        // The desktop's work area can span several screens, so it is cut to this one; without a
        // valid one the whole screen counts.
        const QRect work = device.workArea.isValid() ? device.workArea & screenArea : screenArea;
        return framedFromDevice(client, device.frame, work, origin, ratio);
    }
    // A window without decorations has a frame equal to its client area, so here it never yields a
    // result.
    const QRect frame = window->frameGeometry();
    if (frame == client || !frame.contains(client))
        return std::nullopt;
    return Framed{frame, client, screen->availableGeometry()};
}

void watchFrame(QWidget* window, std::function<bool()> fit, int boundMs)
{
    // No pointer is kept: the watch deletes itself when finished, or goes with its window.
    new FrameWatch(window, std::move(fit), boundMs);
}

} // namespace WindowPlacement
