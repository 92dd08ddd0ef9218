#include "protocols/ui/FittingScrollArea.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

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
    // On a desktop at a fractional scale (150 %) the window system may give
    // the window a pixel less than asked, which would scroll a page that
    // fits; a pixel to spare keeps it whole.
    const qreal ratio = devicePixelRatioF();
    if (!qFuzzyCompare(ratio, std::round(ratio)))
        size.rheight() += 1;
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
