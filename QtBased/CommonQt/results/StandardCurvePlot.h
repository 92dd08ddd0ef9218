// The plot under every standard curve: the standards with their labels, the
// fitted regression and the measured points, on a white canvas with a grey
// grid and a legend above. The axes start at 0 and reach a little past the
// largest value drawn since the last clear; the y axis can be logarithmic.
#pragma once

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_symbol.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotMarker;
class QwtPlotPicker;

class StandardCurvePlot : public QwtPlot
{
    Q_OBJECT

public:
    StandardCurvePlot(const QString& xTitle, const QString& yTitle, QWidget* parent = nullptr);
    ~StandardCurvePlot() override;

    void clear();
    // The plot owns the curves and markers it makes.
    QwtPlotCurve* addCurve(const QVector<double>& xs, const QVector<double>& ys, const QString& title,
                           const QColor& color, QwtPlotCurve::CurveStyle curveStyle, QwtSymbol::Style symbolStyle);
    // Symbols only, each point with its label above it.
    QwtPlotCurve* addLabelledPoints(const QVector<double>& xs, const QVector<double>& ys, const QString& title,
                                    const QStringList& labels, const QColor& color, QwtSymbol::Style symbolStyle);
    // Lines only.
    QwtPlotCurve* addLine(const QVector<double>& xs, const QVector<double>& ys, const QString& title,
                          const QColor& color);
    void updateAxisScales();

    // Values in thousands show the factor in the x title; 0 for none.
    void setXAxisFactor(int factor);
    void setYAxisTitle(const QString& title);
    void setLogY(bool on);
    bool logY() const { return mLogY; }
    void setShowLabels(bool on);

    double largestX() const { return mLargestX; }
    double largestY() const { return mLargestY; }
    void setLargestX(double x) { mLargestX = x; }

    QList<QwtPlotCurve*> curves() const { return mCurves; }
    QList<QwtPlotMarker*> markers() const { return mMarkers; }
    // The first curve with the title, or null.
    QwtPlotCurve* curve(const QString& title) const;
    bool isLegendChecked(QwtPlotItem* item) const;

public slots:
    void showCurve(QwtPlotItem* item, bool on);

private slots:
    void onLegendChecked(const QVariant& itemInfo, bool on, int index);

private:
    QwtPlotGrid* mGrid = nullptr;
    QList<QwtPlotCurve*> mCurves;
    QList<QwtPlotMarker*> mMarkers;
    QString mXTitle;
    double mLargestX = 0.0;
    double mLargestY = 0.0;
    // The smallest positive y drawn, which a logarithmic axis must reach down to.
    double mSmallestPositiveY = 0.0;
    bool mLogY = false;
    bool mShowLabels = true;
    QwtPlotPicker* mPicker = nullptr;
};
