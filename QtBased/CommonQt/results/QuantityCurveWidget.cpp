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
    : StandardCurveWidget(applicationWindow, window, tr("Band Volume"), tr("Absolute Quantity"))
{
    setObjectName(QStringLiteral("QuantityCurveWidget"));
}

QuantityCurveWidget::~QuantityCurveWidget() = default;

void QuantityCurveWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    if (mManager)
        mManager->disconnect(this);
    mManager = nullptr;
    ScanDataItem* document = current && mApplicationWindow ? mApplicationWindow->documentOf(current) : nullptr;
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (!manager) {
        showMessage();
        return;
    }
    mManager = manager;
    connect(manager, &LaneAndBandManager::laneFrameModified, this, &QuantityCurveWidget::onLaneFrameModified);
    connect(manager, &LaneAndBandManager::laneSelected, this, &QuantityCurveWidget::onLaneSelected);
    onLaneFrameModified(-1);
}

void QuantityCurveWidget::onLaneFrameModified(int frameId)
{
    Q_UNUSED(frameId);
    ScanDataItem* document = activeDocument();
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (!manager) {
        showMessage();
        return;
    }
    int32_t selectedFrame = -1;
    int32_t selectedLane = -1;
    manager->selectedLane(selectedFrame, selectedLane);
    if (selectedFrame < 0 || selectedLane < 0) {
        showMessage();
        return;
    }
    const LaneFrame* frame = manager->findLaneFrame(selectedFrame);
    const Lane* lane = frame ? frame->lane(selectedLane) : nullptr;
    if (lane)
        drawLane(*manager, *frame, *lane);
}

void QuantityCurveWidget::onLaneSelected(int frameId, int laneId)
{
    ScanDataItem* document = activeDocument();
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (!manager || frameId == -1) {
        showMessage();
        return;
    }
    const LaneFrame* frame = manager->findLaneFrame(frameId);
    const Lane* lane = frame ? frame->lane(laneId) : nullptr;
    if (lane)
        drawLane(*manager, *frame, *lane);
}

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
        const bool shown = lanes[l].get() == &lane;
        if (shown)
            shownLaneNumber = static_cast<int>(l) + 1;
        const auto& bands = lanes[l]->bands();
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const OstrelNative::Band& band = *bands[b];
            const double volume = static_cast<double>(OstrelNative::bandVolume(band));
            if (band.isQuantityStandard()) {
                standards.append(volume, band.quantity(), QStringLiteral("%1,%2").arg(l + 1).arg(b + 1));
                largest = std::max(largest, volume);
            } else if (shown) {
                unknowns.append(volume, band.quantity(), QStringLiteral("%1").arg(b + 1));
                largest = std::max(largest, volume);
            }
        }
    }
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
    setFormulaError(!fitted);
    setFields(method, manager.quantityEquationText(), manager.quantityRSquaredText());

    plot->setLargestX(plot->largestX() * 1.05);
    plot->updateAxisScales();
    plot->replot();
    if (mWindow)
        mWindow->setPage(StandardCurveWindow::QuantityPage, QString());
}
