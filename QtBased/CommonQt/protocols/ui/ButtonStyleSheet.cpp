/*
 * Builds a style sheet for push buttons from two colours and, separately, shrinks a button's font
 * to its width. fitButtonText works from the button's text, font and width at the time of the
 * call, so set these first and call it again when one changes.
 */
#include "protocols/ui/ButtonStyleSheet.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <algorithm>

QString buttonStyleSheet(const QColor& top, const QColor& bottom)
{
    const QStringList lines = {
        QStringLiteral("QPushButton {"),
        QStringLiteral("\tborder: 2px solid #8f8f91;"),
        QStringLiteral("\tborder-radius: 6px;"),
        QStringLiteral("\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2);"),
        QStringLiteral("\tmin-width: 80px;"),
        QStringLiteral("}"),
        QStringLiteral("QPushButton:pressed {"),
        QStringLiteral("\tbackground-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 %2, stop: 1 %1);"),
        QStringLiteral("}"),
        QStringLiteral("QPushButton:flat {"),
        QStringLiteral("\tborder: none; /* no border for a flat push button */"),
        QStringLiteral("}"),
        QStringLiteral("QPushButton:default {"),
        QStringLiteral("\tborder-color: navy; /* make the default button prominent */"),
        QStringLiteral("}"),
    };
    // %1 is the top colour and %2 the bottom one; the pressed rule names them in reverse. name()
    // gives "#rrggbb", so transparency is dropped.
    return lines.join(QString()).arg(top.name(), bottom.name());
}

void applyButtonStyleSheet(QWidget* widget, const QColor& top, const QColor& bottom)
{
    if (widget)
        widget->setStyleSheet(buttonStyleSheet(top, bottom));
}

void fitButtonText(QPushButton* button)
{
    QFont font = button->font();
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (font.pointSizeF() <= 0.0)
        return;
    // Keeps 8 pixels free of text: a button 100 wide leaves 92.
    const int room = button->width() - 8;
    auto widest = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        int widest = 0;
        for (const QString& line : button->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Lines are measured one by one, so "Stop\nActivation" needs only the width of its wider
        // line.
        return widest;
    };
    // Goes down in half points and ends at about 6 points, even if the text is still too wide.
    while (font.pointSizeF() > 6.0 && widest(font) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button->setFont(font);
}
