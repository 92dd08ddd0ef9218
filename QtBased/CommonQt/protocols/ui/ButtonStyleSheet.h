// The rounded, gradient look of the large buttons of the protocol window's
// panels; a pressed button shows the gradient reversed.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

QString buttonStyleSheet(const QColor& top, const QColor& bottom);
void applyButtonStyleSheet(QWidget* widget, const QColor& top, const QColor& bottom);
