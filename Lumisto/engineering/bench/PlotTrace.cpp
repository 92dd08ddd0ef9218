/*
 * Turns sample vectors into Qwt curves and derives new curves from those already plotted. The
 * derived-curve methods read a curve's samples back, compute a new vector and hand it to addCurve,
 * which updates the axis limits, mCurves and the shown state. They loop over a copy of mCurves
 * because addCurve appends to it meanwhile; a second call therefore also works on results of the
 * first that are still shown. Markers are placed from mXMin, so a curve has to be added before its
 * markers.
 */
#include "bench/PlotTrace.h"

#include "profiles/ProfileBandFinder.h"
#include "results/PlotLegend.h"

#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A curve's y values as the 16-bit samples the profile tools read; values
// outside that range (an inverted trace goes negative) are held at its ends.
std::vector<uint16_t> samples16(const QwtPlotCurve* curve)
{
    std::vector<uint16_t> values(curve->dataSize());
    for (size_t i = 0; i < values.size(); ++i) {
        const double y = curve->sample(i).y();
        // The comparison y == y fails only for NaN, which becomes 0. The limits are applied before
        // the cast because casting an out-of-range double is undefined: 12.9 gives 12, -3 gives 0
        // and 70000 gives 65535.
        values[i] = y <= 0.0 || !(y == y) ? 0 : y >= 65535.0 ? 65535 : static_cast<uint16_t>(y);
    }
    return values;
}

// Gives the first x as the 16-bit start addCurve takes, so that a derived curve lines up with its
// source. An empty curve gives 0.
uint16_t startOf(const QwtPlotCurve* curve)
{
    if (curve->dataSize() == 0)
        return 0;
    const double x = curve->sample(0).x();
    return x <= 0.0 || !(x == x) ? 0 : x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

// The running sum is kept as a 32-bit integer, truncated after every step.
int32_t truncatedSum(double v)
{
    if (!(v == v))
        return 0;
    // The limits come before the cast, so a sum past the 32-bit range stays at its end instead of
    // wrapping. 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(v))));
}

} // namespace

PlotTrace::PlotTrace(QWidget* parent) : QwtPlot(parent)
{
    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    connect(legend, &QwtLegend::checked, this,
            [this](const QVariant& itemInfo, bool on, int) { showCurve(infoToItem(itemInfo), on); });
    setCanvasBackground(QColor(0, 128, 128));

    auto* grid = new QwtPlotGrid;
    QPen pen(Qt::white, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width whatever scaling the painter applies.
    pen.setCosmetic(true);
    grid->setMajorPen(pen);
    grid->attach(this);

    // Both axes start at the initial values of the range members, which hold until the first curve
    // arrives.
    setAxisScale(QwtPlot::xBottom, 0.0, 1.0);
    setAxisScale(QwtPlot::yLeft, 0.0, 1.0);
    // The left axis keeps one width, so the canvas does not jump as curves
    // with longer or shorter labels come and go.
    QwtScaleDraw* draw = axisScaleDraw(QwtPlot::yLeft);
    draw->setMinimumExtent(draw->extent(axisWidget(QwtPlot::yLeft)->font()));
    plotLayout()->setAlignCanvasToScales(true);
    replot();
}

// Nothing is deleted here: QwtPlot deletes the items still attached to it, as its auto-delete is
// on by default.
PlotTrace::~PlotTrace() = default;

QwtPlotCurve* PlotTrace::addCurve(const QColor& color, const std::vector<float>& values, uint16_t start,
                                  const QString& title)
{
    auto* curve = new QwtPlotCurve(title);
    curve->setPen(QPen(color));
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setSymbol(new QwtSymbol(QwtSymbol::NoSymbol, QBrush(color), QPen(QColor(160, 160, 164)), QSize(8, 8)));

    QVector<double> xs(static_cast<int>(values.size())), ys(static_cast<int>(values.size()));
    for (int i = 0; i < xs.size(); ++i) {
        xs[i] = static_cast<double>(start) + i;
        ys[i] = values[static_cast<size_t>(i)];
        mYMin = std::min(mYMin, ys[i]);
        mYMax = std::max(mYMax, ys[i]);
    }
    // Unlike the y range, the x range is that of the newest curve alone. It ends one past the last
    // sample: start 10 with 5 samples spans 10 to 15.
    mXMin = start;
    mXMax = static_cast<double>(start) + xs.size();
    // With values up to 1000 the top becomes 1100, and a second such curve lifts it to 1210.
    mYMax += 0.1 * mYMax;

    curve->setSamples(xs, ys);
    curve->attach(this);
    setAxisScale(QwtPlot::xBottom, mXMin, mXMax);
    setAxisScale(QwtPlot::yLeft, mYMin, mYMax);
    mCurves.append(curve);
    showCurve(curve, true);
    return curve;
}

void PlotTrace::addMarker(const QString& label, double offset, const QColor& color)
{
    auto* marker = new QwtPlotMarker;
    marker->setLabel(QwtText(label));
    marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    marker->setLineStyle(QwtPlotMarker::VLine);
    // The position is fixed now; a later curve with another start does not move the marker.
    marker->setXValue(mXMin + offset);
    marker->setLinePen(QPen(color));
    marker->attach(this);
    mMarkers.append(marker);
}

// Deletes the markers, so pointers obtained earlier from markers() must not be used afterwards.
void PlotTrace::clearMarkers()
{
    for (QwtPlotMarker* marker : qAsConst(mMarkers)) {
        marker->detach();
        delete marker;
    }
    mMarkers.clear();
}

// Adds the inverted curves first and deletes the old ones after, since colour, start and title are
// read from them. A value of 1000 becomes 3096 and 5000 becomes -904. Hidden curves come back
// shown, because addCurve shows what it adds.
void PlotTrace::invertCurves()
{
    const QVector<QwtPlotCurve*> old = mCurves;
    for (QwtPlotCurve* curve : old) {
        std::vector<float> values(curve->dataSize());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = kInvertCeiling - static_cast<float>(curve->sample(i).y());
        addCurve(curve->pen().color(), values, startOf(curve), curve->title().text());
    }
    for (QwtPlotCurve* curve : old) {
        curve->detach();
        mCurves.removeOne(curve);
        delete curve;
    }
    replot();
}

void PlotTrace::addDerivatives(int tangentLength)
{
    const QVector<QwtPlotCurve*> sources = mCurves;
    for (QwtPlotCurve* curve : sources) {
        if (!curve->isVisible() || curve->dataSize() == 0)
            continue;
        // Negative samples are cut to 0 here, so the parts of an inverted trace below 0 count as
        // flat.
        const std::vector<uint16_t> values = samples16(curve);
        const int32_t n = static_cast<int32_t>(values.size());
        std::vector<float> first(values.size());
        OstrelNative::profileSlope(first.data(), values.data(), n, tangentLength);
        const QColor color = curve->pen().color();
        const QString title = curve->title().text() + QStringLiteral("_D");
        addCurve(color, first, startOf(curve), title);

        // The second slope is taken of the first moved up to start at 0.
        const float lowest = std::min(0.0f, *std::min_element(first.begin(), first.end()));
        // The lowest slope is taken as at most 0, so lifted values are never negative. With a
        // lowest slope of -3.5, a slope of 2 is stored as 5.
        std::vector<uint16_t> lifted(values.size());
        for (size_t i = 0; i < lifted.size(); ++i) {
            const float v = first[i] - lowest;
            lifted[i] = v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
        }
        std::vector<float> second(values.size());
        OstrelNative::profileSlope(second.data(), lifted.data(), n, tangentLength);
        for (float& v : second)
            v *= 10.0f;
        addCurve(color, second, startOf(curve), title + QStringLiteral("_D"));
    }
}

void PlotTrace::addMovingAverages(int windowSize)
{
    if (windowSize <= 0)
        return;
    const QVector<QwtPlotCurve*> sources = mCurves;
    for (QwtPlotCurve* curve : sources) {
        const int n = static_cast<int>(std::min<size_t>(curve->dataSize(), std::numeric_limits<int>::max()));
        // A window longer than the curve has nothing to average.
        if (!curve->isVisible() || n < windowSize)
            continue;
        const auto y = [curve](int i) { return curve->sample(static_cast<size_t>(i)).y(); };
        // Truncating at each step drops fractions one by one: three samples of 1.5 sum to 1, 2,
        // then 3, giving a mean of 1.0. Whole-number samples lose nothing.
        int32_t sum = 0;
        for (int i = 0; i < windowSize; ++i)
            sum = truncatedSum(sum + y(i));
        std::vector<float> means{static_cast<float>(sum) / windowSize};
        for (int j = 0; j < n - windowSize - 1; ++j) {
            // The window slides by dropping its oldest sample before taking the next, so no window
            // is summed afresh.
            sum = truncatedSum(sum - y(j));
            sum = truncatedSum(sum + y(j + windowSize));
            means.push_back(static_cast<float>(sum) / windowSize);
        }
        // The first mean is placed at the middle of its window: with a first x of 10 and a window
        // of 5, it lands at 12.
        const double start = std::trunc(curve->sample(0).x() + windowSize / 2);
        const uint16_t first = start <= 0.0 ? 0 : start >= 65535.0 ? 65535 : static_cast<uint16_t>(start);
        addCurve(curve->pen().color(), means, first, curve->title().text() + QStringLiteral("_W"));
    }
}

void PlotTrace::showCurve(QwtPlotItem* item, bool on)
{
    showLegendItem(*this, item, on);
}
