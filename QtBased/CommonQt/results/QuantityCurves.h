// The part the quantity and the volume curves share: the regression through
// the standards drawn with the unknowns, the axis titles in the document's
// units, and volumes shown in thousands once they grow large.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class StandardCurvePlot;

struct QuantityCurvePoints
{
    QVector<double> xs;
    QVector<double> ys;
    QStringList labels;

    bool isEmpty() const { return xs.isEmpty(); }
    void append(double x, double y, const QString& label)
    {
        xs.append(x);
        ys.append(y);
        labels.append(label);
    }
};

// Volumes above this are plotted in thousands.
constexpr double kQuantityCurveScaleLimit = 1000000.0;
constexpr int kQuantityCurveScaleFactor = 1000;

// Divides every x and the largest volume by 1000 when the largest volume is
// above the limit; the factor for the x title (0 for none).
int scaleQuantityCurve(QuantityCurvePoints& standards, QuantityCurvePoints& unknowns, double& largest);

// "Absolute Quantity", with the unit abbreviation in brackets when there is one.
QString quantityAxisTitle(int units);

// Fits the standards with the method; when it fits, draws 256 samples from 0
// to the largest volume as "Regression" and the unknowns under their title.
// Then the standards. Returns whether the fit succeeded.
bool drawQuantityCurve(StandardCurvePlot& plot, const QuantityCurvePoints& standards,
                       const QuantityCurvePoints& unknowns, const QString& standardsTitle,
                       const QString& unknownsTitle, int method, bool throughOrigin, double largest);
