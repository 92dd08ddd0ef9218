// What the protocol window's left panels (the step selector and the run
// panel) share: their background, a diagonal gradient from blue, or from green
// while the window presents an imager's default protocol, to white, with a
// black outline; and their title bar, white text on dark blue.
#pragma once

#include <QRect>

class QPainter;
class QString;
class QWidget;
class TitleWidget;

void paintSelectorPanel(QPainter& painter, const QRect& area, bool defaultPresentation);

// The panel's title bar with the text in the step buttons' font, two points larger.
TitleWidget* newSelectorPanelTitle(const QString& text, QWidget* parent);
