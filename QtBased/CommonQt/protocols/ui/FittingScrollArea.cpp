#include "protocols/ui/FittingScrollArea.h"

#include <QScrollBar>

#include <algorithm>

FittingScrollArea::FittingScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

QSize FittingScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    QSize size(frame, frame);
    if (widget())
        size += widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    // Room for the vertical bar, so a widget that scrolls up and down is not
    // also cut at its side.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    return size;
}

QSize FittingScrollArea::minimumSizeHint() const
{
    QSize size = QScrollArea::minimumSizeHint();
    // Without a horizontal bar the widget's whole width is needed.
    if (widget() && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        int width = 2 * frameWidth() + widget()->minimumSizeHint().width();
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            width += verticalScrollBar()->sizeHint().width();
        size.setWidth(std::max(size.width(), width));
    }
    return size;
}
