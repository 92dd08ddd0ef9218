/*
 * Draws curves and labelled points on a Qwt plot and fits the axes to them. Lines and point sets
 * both pass through addCurve, which widens the recorded value range, rescales the axes and marks
 * the curve as shown in the legend. The curves and label markers are kept in lists, so that clear
 * can delete them and setShowLabels can detach and reattach the labels. The recorded range grows
 * until clear resets it, and updateAxisScales turns it into a linear or logarithmic y axis.
 */
#include "results/StandardCurvePlot.h"

#include "results/PlotLegend.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_engine.h>
#include <qwt_text.h>

#include <QFont>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The font travels with the QwtText, so each new title has to be built here to stay bold.
QwtText boldAxisTitle(const QString& text)
{
    QwtText title(text);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    title.setFont(font);
    return title;
}

} // namespace

StandardCurvePlot::StandardCurvePlot(const QString& xTitle, const QString& yTitle, QWidget* parent)
    : QwtPlot(parent), mXTitle(xTitle)
{
    auto* legend = new QwtLegend;
    // Checkable entries act as switches: a click arrives in onLegendChecked, which shows or hides
    // the curve.
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::TopLegend);
    connect(legend, &QwtLegend::checked, this, &StandardCurvePlot::onLegendChecked);

    setCanvasBackground(Qt::white);
    if (auto* frame = qobject_cast<QFrame*>(canvas()))
        frame->setFrameStyle(QFrame::NoFrame);

    mGrid = new QwtPlotGrid;
    // A pen of width 0 is cosmetic and stays one pixel wide at every scale.
    QPen pen(Qt::gray, 0, Qt::DotLine);
    mGrid->setMajorPen(pen);
    mGrid->setMinorPen(pen);
    mGrid->attach(this);

    setAxisTitle(QwtPlot::xBottom, boldAxisTitle(xTitle));
    setAxisTitle(QwtPlot::yLeft, boldAxisTitle(yTitle));

    // Reading values off the curve: a cross and the coordinates while the button is held.
    mPicker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::CrossRubberBand,
                                QwtPicker::ActiveOnly, canvas());
    mPicker->setStateMachine(new QwtPickerDragPointMachine);
    mPicker->setRubberBandPen(QPen(Qt::darkGreen));
    mPicker->setTrackerPen(QPen(Qt::blue));
}

StandardCurvePlot::~StandardCurvePlot()
{
    // QwtPlot deletes only the items attached to it, and hidden labels are not attached. Deleting
    // an item also detaches it, so the base destructor does not meet these again.
    qDeleteAll(mMarkers);
    qDeleteAll(mCurves);
    mMarkers.clear();
    mCurves.clear();
}

void StandardCurvePlot::clear()
{
    // The range starts over with the curves. Pointers handed out by addCurve, curves or markers
    // are dangling after this call; the grid, titles, log setting and label setting stay.
    mLargestX = 0.0;
    mLargestY = 0.0;
    mSmallestPositiveY = 0.0;
    for (QwtPlotCurve* curve : qAsConst(mCurves)) {
        curve->detach();
        delete curve;
    }
    for (QwtPlotMarker* marker : qAsConst(mMarkers)) {
        marker->detach();
        delete marker;
    }
    mCurves.clear();
    mMarkers.clear();
    replot();
}

QwtPlotCurve* StandardCurvePlot::addCurve(const QVector<double>& xs, const QVector<double>& ys, const QString& title,
                                          const QColor& color, QwtPlotCurve::CurveStyle curveStyle,
                                          QwtSymbol::Style symbolStyle)
{
    auto* curve = new QwtPlotCurve(title);
    curve->setPen(QPen(color));
    curve->setSymbol(new QwtSymbol(symbolStyle, QBrush(color), QPen(Qt::gray), QSize(8, 8)));
    curve->setStyle(curveStyle);
    // Point sets have no line: their legend entry shows the symbol.
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, curveStyle != QwtPlotCurve::NoCurve);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowSymbol, symbolStyle != QwtSymbol::NoSymbol);
    // Surplus values in the longer list are ignored, both for the range and for the samples.
    const int n = std::min(xs.size(), ys.size());
    for (int i = 0; i < n; ++i) {
        mLargestX = std::max(mLargestX, xs[i]);
        mLargestY = std::max(mLargestY, ys[i]);
        // Zero means that no positive value was seen yet. For 0, 0.5 and 0.2 the field goes from 0
        // to 0.5 to 0.2; the zero itself is skipped because a logarithmic axis cannot show it.
        if (ys[i] > 0.0 && (mSmallestPositiveY <= 0.0 || ys[i] < mSmallestPositiveY))
            mSmallestPositiveY = ys[i];
    }
    curve->setSamples(xs.mid(0, n), ys.mid(0, n));
    curve->attach(this);
    updateAxisScales();
    mCurves.append(curve);
    // Follows attach, because the legend gets its entry when the item is attached.
    showCurve(curve, true);
    return curve;
}

QwtPlotCurve* StandardCurvePlot::addLabelledPoints(const QVector<double>& xs, const QVector<double>& ys,
                                                   const QString& title, const QStringList& labels,
                                                   const QColor& color, QwtSymbol::Style symbolStyle)
{
    QwtPlotCurve* curve = addCurve(xs, ys, title, color, QwtPlotCurve::NoCurve, symbolStyle);
    // Points beyond the last label are still drawn by addCurve, just without a text.
    const int n = std::min({labels.size(), xs.size(), ys.size()});
    for (int i = 0; i < n; ++i) {
        auto* marker = new QwtPlotMarker;
        QwtText text(labels[i]);
        text.setColor(color);
        text.setFont(QFont(QStringLiteral("Arial"), 8));
        marker->setLabel(text);
        marker->setLabelAlignment(Qt::AlignTop | Qt::AlignHCenter);
        marker->setValue(xs[i], ys[i]);
        if (mShowLabels)
            marker->attach(this);
        // Kept even while labels are hidden, so that setShowLabels can attach the marker later.
        mMarkers.append(marker);
    }
    return curve;
}

QwtPlotCurve* StandardCurvePlot::addLine(const QVector<double>& xs, const QVector<double>& ys, const QString& title,
                                         const QColor& color)
{
    return addCurve(xs, ys, title, color, QwtPlotCurve::Lines, QwtSymbol::NoSymbol);
}

void StandardCurvePlot::updateAxisScales()
{
    // The x axis ends exactly at the largest x, while the linear y axis leaves 5 percent of
    // headroom: 200 gives 210. A value given to setLargestX takes effect only when this runs.
    setAxisScale(QwtPlot::xBottom, 0.0, mLargestX);
    if (!mLogY) {
        setAxisScale(QwtPlot::yLeft, 0.0, 1.05 * mLargestY);
        return;
    }
    // A logarithmic axis starts at 1, or at the decade below the smallest
    // value when values lie below 1 (a ladder in kb), so that no point falls
    // off the bottom.
    double bottom = 1.0;
    // For a smallest value of 0.03 the logarithm is about -1.52, rounded down to -2, so the axis
    // starts at 0.01.
    if (mSmallestPositiveY > 0.0 && mSmallestPositiveY < 1.0)
        bottom = std::pow(10.0, std::floor(std::log10(mSmallestPositiveY)));
    // The factor 1.8 leaves about a quarter of a decade above the largest value: 500 gives 900.
    // With nothing drawn the top would be 0, so the axis spans one decade, from 1 to 10.
    const double top = 1.8 * mLargestY;
    setAxisScale(QwtPlot::yLeft, bottom, top > bottom ? top : 10.0 * bottom);
}

void StandardCurvePlot::setXAxisFactor(int factor)
{
    // Built from the original title each time, so repeated calls do not pile up factors. Volume
    // with 1000 reads "Volume x 1000".
    const QString title = factor == 0 ? mXTitle : QStringLiteral("%1 x %2").arg(mXTitle).arg(factor);
    setAxisTitle(QwtPlot::xBottom, boldAxisTitle(title));
}

void StandardCurvePlot::setYAxisTitle(const QString& title)
{
    setAxisTitle(QwtPlot::yLeft, boldAxisTitle(title));
}

void StandardCurvePlot::setLogY(bool on)
{
    mLogY = on;
    if (on) {
        // The plot takes ownership of the engine and deletes the one it replaces.
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine(10));
        setAxisMaxMajor(QwtPlot::xBottom, 6);
        setAxisMaxMinor(QwtPlot::xBottom, 10);
        mGrid->enableYMin(true);
    } else {
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine);
        mGrid->enableYMin(false);
    }
    // The range must be set again for the new engine, since the linear axis starts at 0 and a
    // logarithmic one cannot.
    updateAxisScales();
    replot();
}

void StandardCurvePlot::setShowLabels(bool on)
{
    if (on == mShowLabels)
        return;
    mShowLabels = on;
    // Attaching to null only detaches the marker; it remains in the list and is still owned here.
    for (QwtPlotMarker* marker : qAsConst(mMarkers))
        marker->attach(on ? this : nullptr);
    replot();
}

QwtPlotCurve* StandardCurvePlot::curve(const QString& title) const
{
    for (QwtPlotCurve* c : mCurves) {
        // The comparison is exact, so a curve added under a translated title must be looked up by
        // that translation.
        if (c->title().text() == title)
            return c;
    }
    return nullptr;
}

bool StandardCurvePlot::isLegendChecked(QwtPlotItem* item) const
{
    return isLegendItemChecked(*this, item);
}

void StandardCurvePlot::showCurve(QwtPlotItem* item, bool on)
{
    showLegendItem(*this, item, on);
}

void StandardCurvePlot::onLegendChecked(const QVariant& itemInfo, bool on, int)
{
    // The legend hands over its entry as a variant, which the plot turns back into the item it
    // stands for.
    showCurve(infoToItem(itemInfo), on);
}
