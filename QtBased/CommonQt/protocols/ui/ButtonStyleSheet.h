// The rounded, gradient look of the large buttons of the protocol window's
// panels; a pressed button shows the gradient reversed.
#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

QString buttonStyleSheet(const QColor& top, const QColor& bottom);
void applyButtonStyleSheet(QWidget* widget, const QColor& top, const QColor& bottom);
// Makes the font of a fixed-size button small enough that every line of its
// text fits; the panels' buttons have the size of their pictures, whatever
// the font of the machine.
void fitButtonText(QPushButton* button);
