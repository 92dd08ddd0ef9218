/*
 * Draws the molecular weight curve of one lane: the standards as labelled points, the regression
 * through them as a line, and the weights of the lane's own bands if it is not a standard lane.
 * drawLane is called by the base class and rebuilds everything from the frame each time, starting
 * from an empty plot and blank fields. The regression is computed again here from the frame's
 * method, and its equation or the reason it failed goes into the fields beside the plot.
 */
#include "results/MWCurveWidget.h"

#include "results/BandAttributes.h"
#include "results/StandardCurvePlot.h"
#include "results/StandardCurveWindow.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include "curves/Interpolate.h"
#include "model/LaneFrame.h"
#include "model/Standard.h"

#include <QLineEdit>

#include <algorithm>
#include <vector>

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

constexpr int kCurveSamples = 256;
constexpr int kEquationBufferSize = 256;

// A positive stored number wins; otherwise the number is the lane's place in the frame counted
// from 1, so an unnumbered third lane gives 3. Lanes are matched by address, and 0 means the lane
// is not in this frame.
int laneNumber(const LaneFrame& frame, const Lane& lane)
{
    if (lane.number() > 0)
        return lane.number();
    const auto& lanes = frame.lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i].get() == &lane)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Ignores the stored lane number, because the positions of a standard point are indexed by place
// in the frame. Returns -1 for a lane that is not in it.
int laneIndex(const LaneFrame& frame, const Lane& lane)
{
    const auto& lanes = frame.lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i].get() == &lane)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

MWCurveWidget::MWCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window)
    : LaneCurveWidget(applicationWindow, window, tr("Relative Front"), tr("Molecular Weight"))
{
    setObjectName(QStringLiteral("MWCurveWidget"));
}

MWCurveWidget::~MWCurveWidget() = default;

void MWCurveWidget::setLogY(bool on)
{
    plot()->setLogY(on);
}

void MWCurveWidget::drawLane(const LaneAndBandManager& manager, const LaneFrame& frame, const Lane& lane)
{
    StandardCurvePlot* plot = this->plot();
    plot->clear();
    // Nothing of the previous lane may stay in the fields.
    setFields(QString(), QString(), QString());
    setFormulaError(false);
    if (mWindow)
        mWindow->setTitleName(tr("Lane %1").arg(laneNumber(frame, lane)));

    const std::vector<OstrelNative::StandardPoint> standardPoints = frame.standardPoints();
    // Without standards there is nothing to fit. The plot and fields have been cleared by now, so
    // only the message is left.
    if (standardPoints.empty()) {
        showMessage();
        return;
    }

    QVector<double> xs;
    QVector<double> ys;
    QStringList labels;
    // A standard lane shows its own standard bands. Any other lane shows the frame's standard
    // points at the positions they have in that lane.
    if (lane.isStandardLane()) {
        for (const auto& band : lane.bands()) {
            if (!band->isStandardBand())
                continue;
            xs.append(band->centroidPosition());
            ys.append(band->mwValue());
            labels.append(QStringLiteral("%1").arg(band->number()));
        }
    } else {
        // Points stored with fewer positions than the frame has lanes (a
        // frame changed since its last calculation) are left out.
        const int index = laneIndex(frame, lane);
        for (std::size_t p = 0; p < standardPoints.size(); ++p) {
            const auto& positions = standardPoints[p].positions;
            if (index < 0 || static_cast<std::size_t>(index) >= positions.size())
                continue;
            xs.append(positions[static_cast<std::size_t>(index)]);
            ys.append(standardPoints[p].value);
            // The label is the point's place in the frame's list, so it does not shift when others
            // are left out: if the first point is skipped, the next one is still labelled 2.
            labels.append(QStringLiteral("%1").arg(p + 1));
        }
    }

    // Replaces the plain axis title from the constructor with one that carries the document's
    // unit.
    plot->setYAxisTitle(BandAttributes(&manager).titleWithUnit(BandAttributes::MolecularWeight));

    // This can be empty even when the frame has standard points, if none has a position for this
    // lane. The fields then stay blank, but the lane's bands are still drawn below.
    if (!xs.isEmpty()) {
        const int method = frame.regressionMethod();
        const QString methodText = QString::fromStdWString(OstrelNative::mwRegressionName(method));
        const bool logY = OstrelNative::isSemiLogRegression(method);
        QString formula;
        QString rSquared;
        setFormulaError(false);
        // front() and back() need at least one band. Without bands the method name and the
        // standards are still shown, with no line or equation.
        if (!lane.bands().empty()) {
            // The line spans standards and bands together: standards from 0.2 to 0.8 and bands
            // from 0.1 to 0.7 give 0.1 to 0.8. Only the ends of each list are read, so this relies
            // on both running from low to high position.
            const double from = std::min(xs.first(), lane.bands().front()->centroidPosition());
            const double to = std::max(xs.last(), lane.bands().back()->centroidPosition());
            const OstrelNative::Interpolate curve(std::vector<double>(xs.begin(), xs.end()),
                                                  std::vector<double>(ys.begin(), ys.end()),
                                                  OstrelNative::mwRegressionInterpolateMethod(method), 0,
                                                  logY ? 1 : 0);
            uint32_t code = 0;
            // regression() is used only after this check. On failure the code selects the text
            // shown in place of the equation, and the standards are still plotted.
            if (curve.isValid(&code)) {
                char buffer[kEquationBufferSize] = {};
                curve.regression()->equation("x", "y", buffer, kEquationBufferSize);
                formula = QString::fromLatin1(buffer);
                const double r2 = curve.regression()->rSquared();
                // Zero or less is taken to mean that the method gives no such value.
                rSquared = r2 > 0.0 ? QStringLiteral("%1").arg(r2) : tr("Not available for this regression method");
                QVector<double> curveX(kCurveSamples);
                QVector<double> curveY(kCurveSamples);
                double minY = 0.0;
                double maxY = 0.0;
                curve.sampleCurve(curveX.data(), curveY.data(), kCurveSamples, from, to, minY, maxY);
                plot->addLine(curveX, curveY, tr("Regression"), Qt::blue);
            } else {
                if (code == OstrelNative::Regression::ENotMonotonic)
                    formula = tr("The data must be monotonic to use the selected regression method");
                else if (code == OstrelNative::Regression::ETooFewPoints)
                    formula = tr("Too few data points for selected regression method");
                else
                    formula = tr("Regression failed");
                setFormulaError(true);
            }
        }
        plot->addLabelledPoints(xs, ys, tr("Standards"), labels, Qt::darkCyan, QwtSymbol::Triangle);
        setFields(methodText, formula, rSquared);
    }

    // In a standard lane the standard bands are already plotted as the standards.
    if (!lane.isStandardLane()) {
        QVector<double> bandX;
        QVector<double> bandY;
        QStringList bandLabels;
        for (const auto& band : lane.bands()) {
            // Bands without a positive weight are left out; a logarithmic axis would have no place
            // for them.
            if (band->mwValue() <= 0.0)
                continue;
            bandX.append(band->centroidPosition());
            bandY.append(band->mwValue());
            bandLabels.append(QStringLiteral("%1").arg(band->number()));
        }
        if (!bandX.isEmpty())
            plot->addLabelledPoints(bandX, bandY, tr("Interpolated Weight"), bandLabels, Qt::red,
                                    QwtSymbol::Diamond);
    }

    // Relative fronts run from 0 to 1 whatever was drawn.
    plot->setLargestX(1.0);
    plot->updateAxisScales();
    plot->replot();
    // Reached only when the frame has standard points; the early return above leaves the message
    // in place.
    if (mWindow)
        mWindow->setPage(StandardCurveWindow::MWPage, QString());
}
