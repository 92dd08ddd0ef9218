// Where a top-level window goes on the desktop. Every rectangle here is a
// window's frame, title bar included, in global coordinates: that is what
// must lie on a screen for the window to be reached and moved.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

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
// is framed, while the frame the toolkit knows does not yet hold the window,
// or without a window manager.
QMargins frameMargins(const QWidget* window);

// A framed window as the window system has it, in the toolkit's pixels. At
// a fractional scale the toolkit rounds the frame's margins and the work
// area to whole pixels each, and a frame that looks whole in them may end a
// device pixel past the screen; here they come from the device pixels
// themselves: the frame rounded outwards (a device pixel of it in a pixel
// counts whole) and the work area inwards, so that a frame whole in these is
// whole on the screen.
struct Framed
{
    QRect frame;
    QRect client;
    QRect workArea; // of the screen the window is on
    // The frame's margins around the client area.
    QMargins margins() const;
};

// Pixels of the window system around a client area: `deviceFrame` and
// `deviceWork` in device pixels, on a screen whose top-left corner is
// `origin` (where device and logical pixels meet) at `ratio` device pixels
// to a pixel.
Framed framedFromDevice(const QRect& client, const QRect& deviceFrame, const QRect& deviceWork, const QPoint& origin,
                        qreal ratio);

// The shown window's frame as above: in device pixels where the window
// system tells them (X11), else as the toolkit reads it. Nothing before the
// window is framed, and while the toolkit has not yet caught up with where
// the window system put it.
std::optional<Framed> framed(const QWidget* window);

// Calls `fit` whenever the shown window's frame may have changed, from its
// first show on, until `fit` returns true (it is placed for good) or
// `boundMs` have passed: the window manager frames a window, and may move
// it, some time after it is shown, without telling the window each time.
void watchFrame(QWidget* window, std::function<bool()> fit, int boundMs = 2000);

} // namespace WindowPlacement
