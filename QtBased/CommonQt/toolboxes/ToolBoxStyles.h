// Style sheets of the tool box selector's buttons and of the coloured push
// buttons of the protocol run controls.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

// A rounded tool button with an orange ring while hovered or pressed.
void applySelectorButtonStyle(QWidget* widget);
QString selectorButtonStyleSheet();
// A push button with a vertical gradient from the first colour to the
// second, reversed while pressed.
void applyGradientButtonStyle(QWidget* widget, const QColor& first, const QColor& second);
QString gradientButtonStyleSheet(const QColor& first, const QColor& second);
