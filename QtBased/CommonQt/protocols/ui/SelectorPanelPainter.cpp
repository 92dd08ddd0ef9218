/*
 * Paints the shared background of the panels and builds their title bars, deriving the title font
 * from the one the step buttons use.
 */
#include "protocols/ui/SelectorPanelPainter.h"

#include "protocols/ui/StepSelectorButton.h"
#include "protocols/ui/TitleWidget.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

void paintSelectorPanel(QPainter& painter, const QRect& area, bool defaultPresentation)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, defaultPresentation ? QColor(0, 150, 36) : QColor(0, 143, 218));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(area, gradient);
    painter.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is shrunk to keep the right and bottom lines inside the area.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

TitleWidget* newSelectorPanelTitle(const QString& text, QWidget* parent)
{
    auto* title = new TitleWidget(parent);
    title->setText(text);
    QFont titleFont = stepButtonFont();
    // stepButtonFont() returns a fresh font by value, so enlarging it here from 10 to 12 points
    // leaves the buttons alone.
    titleFont.setPointSize(titleFont.pointSize() + 2);
    title->label()->setFont(titleFont);
    title->setTextColor(QStringLiteral("white"));
    title->setColors(QColor(0, 0, 255), QColor(0, 0, 128));
    return title;
}
