// The plot of the bench's trace window: one-dimensional intensity traces on a
// dark cyan canvas with a checkable legend (ticking an entry shows or hides
// its curve), vertical markers, and three experiments that add derived
// curves: inverted 12-bit traces, first and second derivatives, and a moving
// average. The y range only grows: every curve added takes in its values and
// then raises the top by a tenth, so repeated curves stack headroom.
#pragma once

#include <qwt_plot.h>

#include <QColor>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class QwtPlotCurve;
class QwtPlotItem;
class QwtPlotMarker;

class PlotTrace : public QwtPlot
{
    Q_OBJECT

public:
    // Traces are treated as 12-bit values when inverted.
    static constexpr float kInvertCeiling = 4096.0f;

    explicit PlotTrace(QWidget* parent = nullptr);
    ~PlotTrace() override;

    // Sample i is (start + i, values[i]).
    QwtPlotCurve* addCurve(const QColor& color, const std::vector<float>& values, uint16_t start,
                           const QString& title);
    // A vertical line at offset from the plot's left end; shown at the next replot.
    void addMarker(const QString& label, double offset, const QColor& color);
    void clearMarkers();

    QVector<QwtPlotCurve*> curves() const { return mCurves; }
    QVector<QwtPlotMarker*> markers() const { return mMarkers; }
    double yMin() const { return mYMin; }
    double yMax() const { return mYMax; }
    double xMin() const { return mXMin; }
    double xMax() const { return mXMax; }

    // Replaces every curve, hidden ones too, by 4096 - value.
    void invertCurves();
    // For every shown curve: its slope over tangentLength samples ("_D") and
    // ten times the slope of that ("_D_D").
    void addDerivatives(int tangentLength);
    // For every shown curve at least windowSize samples long: the mean of
    // each window of windowSize samples ("_W").
    void addMovingAverages(int windowSize);

public slots:
    void showCurve(QwtPlotItem* item, bool on);

private:
    QVector<QwtPlotCurve*> mCurves;
    QVector<QwtPlotMarker*> mMarkers;
    double mYMin = 0.0;
    double mYMax = 1.0;
    double mXMin = 0.0;
    double mXMax = 1.0;
};
