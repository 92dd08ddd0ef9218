// A general x/y line plot for the engineering tools: curves with a checkable
// legend at the right, a dotted grid on a dark cyan canvas, axes that grow to
// take in every point, and a text export of the curves. The y range always
// holds 0 to 1 and the x range always holds 1, so a plot with small values
// still shows a sensible frame.
#pragma once

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

class QTextStream;
class QwtPlotGrid;
class QwtPlotItem;

class Plot : public QwtPlot
{
    Q_OBJECT

public:
    explicit Plot(QWidget* parent = nullptr);
    ~Plot() override;

    // The plot owns the curve. With headroom the y maximum grows by a tenth
    // of itself, once per curve added so.
    QwtPlotCurve* addCurve(const QColor& color, const QVector<double>& xs, const QVector<double>& ys,
                           const QString& title, QwtPlotCurve::CurveStyle curveStyle,
                           QwtSymbol::Style symbolStyle, bool headroom);
    void clearCurves();
    QList<QwtPlotCurve*> curves() const { return mCurves; }

    void showGrid(bool on);
    void setBackgroundColor(const QColor& color);
    void hideAxes(bool hide);

    // The top of the y axis the plot shows.
    double yMaximum() const { return mYMax; }
    bool hasGrid() const { return mGrid != nullptr; }
    // Whether the curve's legend entry is checked; false when it has none.
    bool isLegendChecked(QwtPlotItem* item) const;

    // The curves as tab-separated text: a line of titles, then one line per
    // point of the first curve with the x and y of every curve.
    void writeText(QTextStream& stream) const;

public slots:
    void showCurve(QwtPlotItem* item, bool on);

private slots:
    void onLegendChecked(const QVariant& itemInfo, bool on, int index);

private:
    void resetBounds();

    QList<QwtPlotCurve*> mCurves;
    QwtPlotGrid* mGrid = nullptr;
    double mYMin = 0.0;
    double mYMax = 1.0;
    double mXMin = 1.0;
    double mXMax = 1.0;
};
