/*
 * Collects curves in a list and keeps running bounds for them: adding a curve widens the bounds
 * and sets both axes from them, and clearing the list resets them. Showing and hiding goes through
 * the legend helpers, so a click on an entry and a call to showCurve end in the same state. The
 * text export walks the same list in the order the curves were added.
 */
#include "results/Plot.h"

#include "results/PlotLegend.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QPen>
#include <QTextStream>

#include <algorithm>

Plot::Plot(QWidget* parent) : QwtPlot(parent)
{
    resetBounds();
    auto* legend = new QwtLegend;
    // Set before any curve is attached, because a legend entry takes its mode when it is created.
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    connect(legend, &QwtLegend::checked, this, &Plot::onLegendChecked);
    setCanvasBackground(QColor(0x00, 0x80, 0x80));
    replot();
    showGrid(true);
    setAxisScale(QwtPlot::xBottom, 1.0, 1.0);
    setAxisScale(QwtPlot::yLeft, 0.0, 1.0);
    // The axis keeps one width whatever its labels, so the canvas does not
    // jump while curves are added.
    QwtScaleDraw* draw = axisScaleDraw(QwtPlot::yLeft);
    draw->setMinimumExtent(draw->extent(axisWidget(QwtPlot::yLeft)->font()));
    plotLayout()->setAlignCanvasToScales(true);
    replot();
}

Plot::~Plot()
{
    // The items would be deleted by the plot as well; the list goes first so
    // nothing points at them afterwards.
    qDeleteAll(mCurves);
    mCurves.clear();
    delete mGrid;
}

void Plot::resetBounds()
{
    mYMin = 0.0;
    mYMax = 1.0;
    mXMin = 1.0;
    mXMax = 1.0;
}

QwtPlotCurve* Plot::addCurve(const QColor& color, const QVector<double>& xs, const QVector<double>& ys,
                             const QString& title, QwtPlotCurve::CurveStyle curveStyle,
                             QwtSymbol::Style symbolStyle, bool headroom)
{
    auto* curve = new QwtPlotCurve(title);
    curve->setPen(QPen(color));
    // The curve takes ownership of the symbol.
    curve->setSymbol(new QwtSymbol(symbolStyle, QBrush(color), QPen(Qt::gray), QSize(8, 8)));
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, curveStyle != QwtPlotCurve::NoCurve);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowSymbol, symbolStyle != QwtSymbol::NoSymbol);

    // A y list shorter than the x list gives only the points that have both.
    const int n = std::min(xs.size(), ys.size());
    // The bounds only ever widen here. From a fresh plot, x values 5 to 40 with y values 0.2 to
    // 3.5 give axes of 1 to 40 and 0 to 3.5.
    for (int i = 0; i < n; ++i) {
        mYMin = std::min(mYMin, ys[i]);
        mYMax = std::max(mYMax, ys[i]);
        mXMin = std::min(mXMin, xs[i]);
        mXMax = std::max(mXMax, xs[i]);
    }
    // This grows the shared maximum, not the curve's own: a peak of 200 gives 220, and a second
    // such curve with headroom gives 242.
    if (headroom)
        mYMax += 0.1 * mYMax;

    curve->setSamples(xs.mid(0, n), ys.mid(0, n));
    curve->attach(this);
    curve->setStyle(curveStyle);
    setAxisScale(QwtPlot::xBottom, mXMin, mXMax);
    setAxisScale(QwtPlot::yLeft, mYMin, mYMax);
    mCurves.append(curve);
    // Comes after attach, since the legend entry to tick exists only then. It also does the redraw
    // for the new curve.
    showCurve(curve, true);
    return curve;
}

void Plot::clearCurves()
{
    // Pointers handed out by addCurve or curves() are dead after this. The axes keep their last
    // scale until the next curve is added.
    for (QwtPlotCurve* curve : qAsConst(mCurves)) {
        curve->detach();
        delete curve;
    }
    mCurves.clear();
    resetBounds();
    replot();
}

void Plot::showGrid(bool on)
{
    // A null mGrid stands for no grid, so asking twice for the same state neither adds a second
    // grid nor deletes one twice.
    if (on && !mGrid) {
        mGrid = new QwtPlotGrid;
        QPen pen(Qt::white, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(true);
        mGrid->setPen(pen);
        mGrid->attach(this);
    } else if (!on && mGrid) {
        mGrid->detach();
        delete mGrid;
        mGrid = nullptr;
    }
    replot();
}

void Plot::setBackgroundColor(const QColor& color)
{
    setCanvasBackground(color);
    replot();
}

void Plot::hideAxes(bool hide)
{
    enableAxis(QwtPlot::yLeft, !hide);
    enableAxis(QwtPlot::xBottom, !hide);
}

bool Plot::isLegendChecked(QwtPlotItem* item) const
{
    return isLegendItemChecked(*this, item);
}

void Plot::showCurve(QwtPlotItem* item, bool on)
{
    showLegendItem(*this, item, on);
}

void Plot::onLegendChecked(const QVariant& itemInfo, bool on, int)
{
    // Ticks the clicked entry once more to the state it already has, which is harmless, and
    // redraws.
    showCurve(infoToItem(itemInfo), on);
}

void Plot::writeText(QTextStream& stream) const
{
    for (const QwtPlotCurve* curve : mCurves)
        stream << curve->title().text() << '\t';
    stream << '\n';
    if (mCurves.isEmpty())
        return;
    // The first curve sets the number of lines. If it has 3 points, a second with 5 loses its last
    // two, and one with 2 leaves its fields on the third line empty.
    const size_t points = mCurves.first()->dataSize();
    // Two decimals with a point, whatever the user's locale, so 3.14159 is written as 3.14.
    const auto number = [](double value) { return QStringLiteral("%1").arg(value, 0, 'f', 2); };
    for (size_t i = 0; i < points; ++i) {
        for (const QwtPlotCurve* curve : mCurves) {
            // A shorter curve leaves its two fields empty, so the columns stay in line.
            if (i < curve->dataSize()) {
                const QPointF p = curve->sample(static_cast<int>(i));
                stream << number(p.x()) << '\t' << number(p.y()) << '\t';
            } else {
                stream << '\t' << '\t';
            }
        }
        stream << '\n';
    }
}
