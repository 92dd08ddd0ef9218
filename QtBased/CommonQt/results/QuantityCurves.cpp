/*
 * Prepares and draws the quantity curve for a StandardCurvePlot. Large volumes are first brought
 * to thousands by scaleQuantityCurve, and the scaled points and largest volume then go to
 * drawQuantityCurve, so that the fit, the sampled curve and the points share one x unit. No state
 * is kept between calls: the points are changed in place and the plot is the caller's.
 */
#include "results/QuantityCurves.h"

#include "results/StandardCurvePlot.h"

#include "curves/QuantityStandardRegression.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

constexpr int kCurveSamples = 256;

} // namespace

int scaleQuantityCurve(QuantityCurvePoints& standards, QuantityCurvePoints& unknowns, double& largest)
{
    // A largest volume of exactly 1000000 stays as it is; 2500000 becomes 2500 and the factor 1000
    // is returned.
    if (largest <= kQuantityCurveScaleLimit)
        return 0;
    // Both sets are divided even if only one holds the large volume, because they share the x
    // axis. The quantities in ys stay untouched.
    for (QuantityCurvePoints* points : {&standards, &unknowns}) {
        for (double& x : points->xs)
            x /= kQuantityCurveScaleFactor;
    }
    largest /= kQuantityCurveScaleFactor;
    return kQuantityCurveScaleFactor;
}

QString quantityAxisTitle(int units)
{
    QString title = QCoreApplication::translate("StandardCurveWidget", "Absolute Quantity");
    const QString abbreviation = QString::fromStdWString(OstrelNative::quantityUnitAbbreviation(units));
    // Unit 0 gives the bare title whatever abbreviation is returned for it.
    if (units != 0 && !abbreviation.isEmpty())
        title += QStringLiteral(" (%1)").arg(abbreviation);
    return title;
}

bool drawQuantityCurve(StandardCurvePlot& plot, const QuantityCurvePoints& standards,
                       const QuantityCurvePoints& unknowns, const QString& standardsTitle,
                       const QString& unknownsTitle, int method, bool throughOrigin, double largest)
{
    // The fit sees the x values as they were passed, so after scaling its coefficients refer to
    // thousands.
    const OstrelNative::QuantityStandardRegression regression(
        std::vector<double>(standards.xs.begin(), standards.xs.end()),
        std::vector<double>(standards.ys.begin(), standards.ys.end()), method, throughOrigin);
    std::string message;
    const bool valid = regression.isValid(message);
    if (valid) {
        QVector<double> curveX(kCurveSamples);
        QVector<double> curveY(kCurveSamples);
        double minY = 0.0;
        double maxY = 0.0;
        regression.sampleCurve(curveX.data(), curveY.data(), kCurveSamples, 0.0, largest, minY, maxY);
        plot.addLine(curveX, curveY, QCoreApplication::translate("StandardCurveWidget", "Regression"), Qt::blue);
        // The unknowns are left out when the fit fails, while the standards below are drawn either
        // way.
        if (!unknowns.isEmpty())
            plot.addLabelledPoints(unknowns.xs, unknowns.ys, unknownsTitle, unknowns.labels, Qt::red,
                                   QwtSymbol::Diamond);
    }
    plot.addLabelledPoints(standards.xs, standards.ys, standardsTitle, standards.labels, Qt::darkCyan,
                           QwtSymbol::Triangle);
    return valid;
}
