// Set-up windows open whole on the work area of their screen, frame and
// buttons included, down to a laptop screen at 125 % (1024 x 640): a window
// whose natural size does not fit there opens smaller, and the part of it
// that may give way scrolls. Where it fits, it keeps its natural (fixed) size.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// Each time the window is shown, before it is placed: when its natural size
// and frame do not fit the work area of its screen, the scroll area is given
// at most the room left, and the window shrinks with it; without a scroll
// area the window is only resized within the room (its layout permitting).
// A dialog then opens where the toolkit puts it (centred over its parent),
// moved only where its frame would not lie whole in the work area there.
void fitToWorkArea(QWidget* window, QScrollArea* scroller = nullptr);

// The frame the window system puts around the window: the window's own once
// framed, else that of the window it opens over or of another framed window
// of the program, else a generous guess.
QMargins expectedFrameMargins(const QWidget* window);
