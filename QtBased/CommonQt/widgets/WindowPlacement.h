// Where a top-level window goes on the desktop. Every rectangle here is a
// window's frame, title bar included, in global coordinates: that is what
// must lie on a screen for the window to be reached and moved.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

namespace WindowPlacement {

// The available areas (without panels and docks) of every screen.
QList<QRect> availableAreas();

// The area of the screen that holds `point`; `fallback` when none does.
QRect areaHolding(const QPoint& point, const QList<QRect>& screens, const QRect& fallback);

// `wanted` moved, and shrunk where it must be, into the area of the screen
// that holds its top-left corner (`fallback` when none does).
QRect onScreen(const QRect& wanted, const QList<QRect>& screens, const QRect& fallback);

// Whether the frame lies whole on one of the screens' areas: a place the
// window had before (stored, remembered) is then kept as it is.
bool wholeOnScreens(const QRect& frame, const QList<QRect>& screens);

// The title bar of a framed window: the band of its frame above its client area.
QRect titleBar(const QRect& frame, const QRect& client);

// Whether `frame` lies over any of the title bars (whose buttons a window
// above them would keep out of reach).
bool coversAny(const QRect& frame, const QList<QRect>& titleBars);

// A frame that would cover `titleBar` (another window's, whose buttons must
// stay in reach) is moved down below it, and shortened to end at the
// bottom of `available`.
QRect clearOf(const QRect& frame, const QRect& titleBar, const QRect& available);

// The window manager's frame around a shown top-level window; none before it
// is framed or without a window manager.
QMargins frameMargins(const QWidget* window);

} // namespace WindowPlacement
