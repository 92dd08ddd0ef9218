/*
 * Draws the volume quantity curve of the active document, anew on each change to its volumes. A
 * change of document moves the signal connection from the old volume manager to the new one and
 * draws at once. The drawing pass splits the volumes into standards and unknowns, scales both, has
 * the curve drawn and then fills in the method, equation and fit fields. Without a manager, or
 * without a standard volume, the message takes the place of the curve.
 */
#include "results/VolumeCurveWidget.h"

#include "results/QuantityCurves.h"
#include "results/StandardCurvePlot.h"
#include "results/StandardCurveWindow.h"

#include "document/ScanDataItem.h"
#include "document/VolumeManager.h"
#include "widgets/ApplicationWindow.h"

#include "curves/QuantityStandardRegression.h"
#include "volumes/Volume.h"

#include <algorithm>

using OstrelNative::Volume;

VolumeCurveWidget::VolumeCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window)
    : StandardCurveWidget(applicationWindow, window, tr("Adjusted Volume"), tr("Absolute Quantity"))
{
    setObjectName(QStringLiteral("VolumeCurveWidget"));
}

VolumeCurveWidget::~VolumeCurveWidget() = default;

void VolumeCurveWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    // A QPointer, so it is null once the old manager is destroyed. While it lives, its signals
    // must be cut, or edits in the document left behind would keep redrawing this widget.
    if (mManager)
        mManager->disconnect(this);
    mManager = nullptr;
    ScanDataItem* document = current && mApplicationWindow ? mApplicationWindow->documentOf(current) : nullptr;
    VolumeManager* manager = document ? document->volumeManager() : nullptr;
    if (!manager) {
        showMessage();
        return;
    }
    mManager = manager;
    connect(manager, &VolumeManager::volumeModified, this, &VolumeCurveWidget::onVolumeModified);
    // The slot ignores the id, so -1 merely asks for the first drawing.
    onVolumeModified(-1);
}

void VolumeCurveWidget::onVolumeModified(int id)
{
    Q_UNUSED(id);
    ScanDataItem* document = activeDocument();
    VolumeManager* manager = document ? document->volumeManager() : nullptr;
    if (!manager)
        return;
    if (manager->countOfKind(Volume::KindStandard) == 0) {
        showMessage();
        return;
    }

    StandardCurvePlot* plot = this->plot();
    plot->clear();
    QuantityCurvePoints standards;
    QuantityCurvePoints unknowns;
    double largest = 0.0;
    for (const Volume& volume : manager->volumes()) {
        const double adjusted = manager->adjustedVolume(volume);
        const QString label = QString::fromStdWString(volume.displayLabel());
        if (volume.kind() == Volume::KindStandard)
            standards.append(adjusted, volume.quantity(), label);
        else if (volume.kind() == Volume::KindUnknown)
            unknowns.append(adjusted, volume.quantity(), label);
        else
            continue;
        // Reached only by standards and unknowns: with a standard at 100, an unknown at 250 and a
        // volume of another kind at 900, largest is 250.
        largest = std::max(largest, adjusted);
    }

    plot->setXAxisFactor(scaleQuantityCurve(standards, unknowns, largest));
    const RegressionSettings settings = manager->quantitySettings();
    plot->setYAxisTitle(quantityAxisTitle(settings.units));
    const QString method =
        QString::fromStdWString(OstrelNative::quantityRegressionName(settings.method, settings.forceThroughOrigin));
    const bool fitted = drawQuantityCurve(*plot, standards, unknowns, tr("Standards"), tr("Unknowns"),
                                          settings.method, settings.forceThroughOrigin, largest);
    // A failed fit only raises the formula error; the fields and the plot are still updated below.
    setFormulaError(!fitted);
    setFields(method, manager->equationText(), manager->rSquaredText());

    // Leaves five percent of room right of the last point, 200 becoming 210, before the axis
    // scales are updated.
    plot->setLargestX(plot->largestX() * 1.05);
    plot->updateAxisScales();
    plot->replot();
    if (mWindow)
        mWindow->setPage(StandardCurveWindow::VolumePage, QString());
}
