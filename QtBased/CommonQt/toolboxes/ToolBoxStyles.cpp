/*
 * Composes two style sheets as strings and sets them on widgets, skipping null. Setting one
 * replaces the style sheet the widget had before. The rules select by button class, so on another
 * kind of widget they would reach only the buttons inside it.
 */
#include "toolboxes/ToolBoxStyles.h"

#include <QWidget>

QString selectorButtonStyleSheet()
{
    // A pressed button is usually hovered too, and both rules weigh the same, so the pressed rule
    // has to come last to win.
    return QStringLiteral("QToolButton {"
                          "\tborder-radius: 12px;"
                          "}"
                          "QToolButton:hover {"
                          "   border: 2px solid #fdb222;"
                          "\tpadding: -2px -2px -2px -2px;"
                          "}"
                          "QToolButton:pressed {"
                          "   border: 2px solid #fdb222;"
                          "\tpadding: 1px 1px 1px 1px;"
                          "}");
}

void applySelectorButtonStyle(QWidget* widget)
{
    if (widget)
        widget->setStyleSheet(selectorButtonStyleSheet());
}

QString gradientButtonStyleSheet(const QColor& first, const QColor& second)
{
    // name() gives #rrggbb without alpha, so a translucent colour is drawn opaque.
    const QString a = first.name();
    const QString b = second.name();
    // Only the two gradient pieces have placeholders, and each gets both colours. With #ff0000 and
    // #0000ff the normal button runs from red at the top to blue; the pressed one has %2 at stop 0
    // and so starts with blue.
    return QStringLiteral("QPushButton {"
                          "\tborder: 2px solid #8f8f91;"
                          "\tborder-radius: 6px;")
           + QStringLiteral("\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2);")
                 .arg(a, b)
           + QStringLiteral("\tmin-width: 80px;"
                            "}"
                            "QPushButton:pressed {")
           + QStringLiteral("\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 %2, stop: 1 %1);")
                 .arg(a, b)
           + QStringLiteral("}"
                            "QPushButton:flat {"
                            "\tborder: none; /* no border for a flat push button */"
                            "}"
                            "QPushButton:default {"
                            "\tborder-color: navy; /* make the default button prominent */"
                            "}");
}

void applyGradientButtonStyle(QWidget* widget, const QColor& first, const QColor& second)
{
    if (widget)
        widget->setStyleSheet(gradientButtonStyleSheet(first, second));
}
