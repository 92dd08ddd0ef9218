#include "protocols/ui/SelectorPanelPainter.h"

#include <QLinearGradient>
#include <QPainter>

void paintSelectorPanel(QPainter& painter, const QRect& area, bool defaultPresentation)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, defaultPresentation ? QColor(0, 150, 36) : QColor(0, 143, 218));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(area, gradient);
    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
