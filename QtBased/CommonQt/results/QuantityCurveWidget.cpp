/*
 * Draws the quantity curve for one lane. It gathers the standards of the whole frame and the
 * remaining bands of the shown lane, scales them, has the fit drawn through them, and fills the
 * text fields from the manager. The points must be complete before they are scaled, and scaled
 * before they are drawn.
 */
#include "results/QuantityCurveWidget.h"

#include "results/QuantityCurves.h"
#include "results/StandardCurvePlot.h"
#include "results/StandardCurveWindow.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

#include "curves/QuantityStandardRegression.h"
#include "model/LaneFrame.h"
#include "profiles/LaneBandCalculations.h"

#include <algorithm>

using OstrelNative::Lane;
using OstrelNative::LaneFrame;

QuantityCurveWidget::QuantityCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window)
    : LaneCurveWidget(applicationWindow, window, tr("Band Volume"), tr("Absolute Quantity"))
{
    setObjectName(QStringLiteral("QuantityCurveWidget"));
}

QuantityCurveWidget::~QuantityCurveWidget() = default;

void QuantityCurveWidget::drawLane(const LaneAndBandManager& manager, const LaneFrame& frame, const Lane& lane)
{
    StandardCurvePlot* plot = this->plot();
    plot->clear();
    int shownLaneNumber = 0;
    QuantityCurvePoints standards;
    QuantityCurvePoints unknowns;
    double largest = 0.0;
    const auto& lanes = frame.lanes();
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        // Compared by address, so the lane passed in must be one of the frame's own objects; a
        // copy would yield no unknowns.
        const bool shown = lanes[l].get() == &lane;
        if (shown)
            shownLaneNumber = static_cast<int>(l) + 1;
        const auto& bands = lanes[l]->bands();
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const OstrelNative::Band& band = *bands[b];
            const double volume = static_cast<double>(OstrelNative::bandVolume(band));
            // A standard counts from any lane and is never listed as an unknown too. Labels count
            // from 1, so the third band of the second lane reads "2,3".
            if (band.isQuantityStandard()) {
                standards.append(volume, band.quantity(), QStringLiteral("%1,%2").arg(l + 1).arg(b + 1));
                largest = std::max(largest, volume);
            } else if (shown) {
                unknowns.append(volume, band.quantity(), QStringLiteral("%1").arg(b + 1));
                largest = std::max(largest, volume);
            }
        }
    }
    // A lane without a positive number is named by its place: the fifth lane becomes "Lane 5".
    // This comes before the check below, so the title is right even when only the message is
    // shown.
    if (mWindow)
        mWindow->setTitleName(tr("Lane %1").arg(lane.number() > 0 ? lane.number() : shownLaneNumber));
    if (standards.isEmpty()) {
        showMessage();
        return;
    }

    plot->setXAxisFactor(scaleQuantityCurve(standards, unknowns, largest));
    plot->setYAxisTitle(quantityAxisTitle(manager.quantityUnits()));
    const QString method =
        QString::fromStdWString(OstrelNative::quantityRegressionName(manager.quantityMethod(),
                                                                     manager.quantityThroughOrigin()));
    const bool fitted = drawQuantityCurve(*plot, standards, unknowns, tr("Standards (Lane, Band)"),
                                          tr("Unknowns (Band)"), manager.quantityMethod(),
                                          manager.quantityThroughOrigin(), largest);
    // A failed fit is flagged, but the fields below are still filled and the plot is still drawn.
    setFormulaError(!fitted);
    setFields(method, manager.quantityEquationText(), manager.quantityRSquaredText());

    // Leaves a margin at the right: a largest x of 200 becomes 210. It has to be set before the
    // axis scales are updated.
    plot->setLargestX(plot->largestX() * 1.05);
    plot->updateAxisScales();
    plot->replot();
    if (mWindow)
        mWindow->setPage(StandardCurveWindow::QuantityPage, QString());
}
