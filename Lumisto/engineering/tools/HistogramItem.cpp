/*
 * Paints interval samples as bevelled bars on a Qwt plot. setData and setColor store their value
 * and call itemChanged to notify the plot, which asks boundingRect for the range to scale to and
 * calls draw with the maps from values to pixels. draw works out one pixel rectangle per visible
 * bar and hands it to drawBar, which takes the bar colour from the painter's pen. The baseline
 * stays at 0, as no method here changes it.
 */
#include "tools/HistogramItem.h"

#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QPainter>
#include <QPen>

#include <algorithm>

struct HistogramItem::PrivateData
{
    int attributes = 0;
    QVector<QwtIntervalSample> data;
    QColor color;
    double baseline = 0.0;
};

HistogramItem::HistogramItem(const QString& title)
    : QwtPlotItem(QwtText(title, QwtText::AutoText))
    , d(std::make_unique<PrivateData>())
{
    // With AutoScale set, the plot counts boundingRect when it fits its axes. Items with a z below
    // 20, such as a standard grid, are painted underneath.
    setItemAttribute(QwtPlotItem::AutoScale, true);
    setItemAttribute(QwtPlotItem::Legend, true);
    setZ(20.0);
}

HistogramItem::~HistogramItem() = default;

void HistogramItem::setData(const QVector<QwtIntervalSample>& data)
{
    // Equal data is not detected, unlike in setColor, so each call notifies the plot.
    d->data = data;
    itemChanged();
}

const QVector<QwtIntervalSample>& HistogramItem::data() const
{
    return d->data;
}

void HistogramItem::setColor(const QColor& color)
{
    if (d->color != color) {
        d->color = color;
        itemChanged();
    }
}

QColor HistogramItem::color() const
{
    return d->color;
}

int HistogramItem::rtti() const
{
    // Lookups by type in the plot find this item among the histograms, although it derives
    // straight from QwtPlotItem.
    return QwtPlotItem::Rtti_PlotHistogram;
}

QRectF HistogramItem::boundingRect() const
{
    // The negative size marks the rectangle as invalid, which Qwt's autoscaling ignores, so an
    // empty histogram does not affect the axes.
    if (d->data.isEmpty())
        return QRectF(1.0, 1.0, -2.0, -2.0);

    double minX = d->data[0].interval.minValue();
    double maxX = d->data[0].interval.maxValue();
    double minY = d->data[0].value;
    double maxY = d->data[0].value;
    for (const QwtIntervalSample& sample : d->data) {
        minX = std::min(minX, sample.interval.minValue());
        maxX = std::max(maxX, sample.interval.maxValue());
        minY = std::min(minY, sample.value);
        maxY = std::max(maxY, sample.value);
    }
    QRectF rect(minX, minY, maxX - minX, maxY - minY);
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return rect;
    // In a QRectF of plot values, top is the smallest value and bottom the largest. Values from 2
    // to 5 widen to 0 to 5, and -5 to -2 to -5 to 0, so the bars are shown down to their base.
    if (rect.bottom() < d->baseline)
        rect.setBottom(d->baseline);
    else if (rect.top() > d->baseline)
        rect.setTop(d->baseline);
    return rect;
}

void HistogramItem::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF&) const
{
    const QVector<QwtIntervalSample>& data = d->data;
    painter->setPen(d->color.isValid() ? QPen(d->color) : QPen());

    const int y0 = qRound(yMap.transform(d->baseline));
    const int n = data.size();
    for (int i = 0; i < n; ++i) {
        // Compared in pixels, so a bar too small to rise one pixel from the baseline is skipped as
        // well.
        const int y2 = qRound(yMap.transform(data[i].value));
        if (y2 == y0)
            continue;

        int x1 = qRound(xMap.transform(data[i].interval.minValue()));
        int x2 = qRound(xMap.transform(data[i].interval.maxValue()));
        // An inverted x axis maps the lower bound to the right, so the edges are put in order.
        if (x1 > x2)
            std::swap(x1, x2);

        // The last two bars are left as they are.
        if (i < n - 2) {
            const int xx1 = qRound(xMap.transform(data[i + 1].interval.minValue()));
            const int xx2 = qRound(xMap.transform(data[i + 1].interval.maxValue()));
            // Bars at pixels 10 to 20 and 20 to 30 touch, so the first ends at 19. No gap is made
            // if the next bar is invisible or on the other side of the baseline.
            if (x2 == std::min(xx1, xx2)) {
                const int yy2 = qRound(yMap.transform(data[i + 1].value));
                if (yy2 != y0 && ((yy2 < y0 && y2 < y0) || (yy2 > y0 && y2 > y0)))
                    --x2;
            }
        }
        drawBar(painter, Qt::Vertical, QRect(x1, y0, x2 - x1, y2 - y0));
    }
}

void HistogramItem::drawBar(QPainter* painter, Qt::Orientation, const QRect& rect) const
{
    // draw sets the pen once for all bars, so it has to be restored; otherwise the next bar would
    // take its colour from the dark bevel pen left here.
    painter->save();

    const QColor color = painter->pen().color();
    // A bar above the baseline arrives with a negative height, because pixel y grows downwards.
    const QRect r = rect.normalized();
    const QColor light = color.lighter(125);
    const QColor dark = color.darker(125);
    const auto pen = [](const QColor& c, int width) {
        return QPen(QBrush(c), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    };

    painter->setBrush(QBrush(color, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    QwtPainter::drawRect(painter, r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
    painter->setBrush(Qt::NoBrush);

    painter->setPen(pen(light, 2));
    QwtPainter::drawLine(painter, r.left() + 1, r.top() + 2, r.right() + 1, r.top() + 2);
    painter->setPen(pen(dark, 2));
    QwtPainter::drawLine(painter, r.left() + 1, r.bottom(), r.right() + 1, r.bottom());

    painter->setPen(pen(light, 1));
    QwtPainter::drawLine(painter, r.left(), r.top() + 1, r.left(), r.bottom());
    QwtPainter::drawLine(painter, r.left() + 1, r.top() + 2, r.left() + 1, r.bottom() - 1);
    painter->setPen(pen(dark, 1));
    QwtPainter::drawLine(painter, r.right() + 1, r.top() + 1, r.right() + 1, r.bottom());
    QwtPainter::drawLine(painter, r.right(), r.top() + 2, r.right(), r.bottom() - 1);

    painter->restore();
}
