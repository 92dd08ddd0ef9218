// The background of the protocol window's left panels (the step selector and
// the run panel): a diagonal gradient from blue, or from green while the
// window presents an imager's default protocol, to white, with a black outline.
#pragma once

#include <QRect>

class QPainter;

void paintSelectorPanel(QPainter& painter, const QRect& area, bool defaultPresentation);
