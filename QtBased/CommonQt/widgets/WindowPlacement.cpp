#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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
    const int x = std::max(screen.left(), std::min(wanted.left(), screen.right() - width + 1));
    const int y = std::max(screen.top(), std::min(wanted.top(), screen.bottom() - height + 1));
    return QRect(x, y, width, height);
}

bool wholeOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    return std::any_of(screens.cbegin(), screens.cend(), [&frame](const QRect& area) { return area.contains(frame); });
}

QRect titleBar(const QRect& frame, const QRect& client)
{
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
    moved.moveTop(titleBar.bottom() + 1);
    if (moved.bottom() > available.bottom())
        moved.setBottom(std::max(moved.top(), available.bottom()));
    return moved;
}

QMargins frameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

} // namespace WindowPlacement
