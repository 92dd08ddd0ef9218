/*
 * Works in place on the manager's volume list, in passes whose order matters. Measuring comes
 * first, the global background then averages the measured background volumes, and the quantities
 * read both through the manager's adjustedVolume. Numbering comes last and needs just the kinds
 * and the list order. A value of -1 stands for no result in the global background, the quantity
 * and the relative quantity.
 */
#include "document/VolumeCalculations.h"

#include "document/VolumeManager.h"

#include "curves/QuantityStandardRegression.h"
#include "image/RawImage.h"
#include "volumes/Volume.h"
#include "volumes/VolumeStatistics.h"

#include <QCoreApplication>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using OstrelNative::Volume;

VolumeCalculations::~VolumeCalculations() = default;

void VolumeCalculations::calculate(VolumeManager& manager, const OstrelNative::RawImage* image)
{
    if (image)
        measureVolumes(manager, *image);
    computeGlobalBackground(manager);
    computeQuantities(manager);
    numberVolumes(manager);
}

void VolumeCalculations::measureVolumes(VolumeManager& manager, const OstrelNative::RawImage& image)
{
    // One claim on the image serves the whole loop; volumes whose statistics are still valid keep
    // their earlier measurement.
    const OstrelNative::RawImageConstClaim claim(image);
    for (Volume& volume : manager.volumeList()) {
        if (!volume.statisticsValid())
            measureVolume(volume, claim);
    }
}

void VolumeCalculations::measureVolume(Volume& volume, const OstrelNative::RawImageConstClaim& claim)
{
    OstrelNative::measureVolume(volume, claim);
}

void VolumeCalculations::computeGlobalBackground(VolumeManager& manager)
{
    double sum = 0.0;
    uint64_t count = 0;
    bool any = false;
    for (const Volume& volume : manager.volumeList()) {
        if (volume.kind() != Volume::KindBackground)
            continue;
        any = true;
        sum += volume.volume();
        count += volume.pixelCount();
    }
    // The mean is taken over pixels, not over volumes: sums of 600 over 200 pixels and 300 over
    // 100 pixels give 900 / 300 = 3. Without any background pixels the result is -1, which
    // adjustedVolume takes as nothing to subtract.
    manager.setGlobalBackground(any && count > 0 ? sum / double(count) : -1.0);
}

// Goes over the list twice, because the curve and the reference must be known before the first
// quantity can be read. The first pass collects the standards and clears old results, the second
// fills in the new ones.
void VolumeCalculations::computeQuantities(VolumeManager& manager)
{
    manager.setEquationText(QString());
    manager.setRSquaredText(QString());

    std::vector<double> xs;
    std::vector<double> ys;
    double largest = 0.0;
    // Starting at infinity lets the first standard set the lower end; standards of 2, 10 and 5
    // leave the range 2 to 10.
    double smallest = std::numeric_limits<double>::infinity();
    double reference = 0.0;
    for (Volume& volume : manager.volumeList()) {
        if (volume.kind() == Volume::KindStandard) {
            xs.push_back(manager.adjustedVolume(volume));
            ys.push_back(volume.quantity());
            largest = std::max(largest, volume.quantity());
            smallest = std::min(smallest, volume.quantity());
        } else {
            // A standard's quantity is an input to the curve, so it is kept; for the other kinds
            // it is a result and starts over.
            volume.setExtrapolated(false);
            volume.setQuantity(-1.0);
        }
        // With several volumes marked, the last one in the list sets the reference.
        if (volume.isReference())
            reference = std::max(manager.adjustedVolume(volume), -1.0);
        else
            volume.setRelativeQuantity(-1.0);
    }

    const RegressionSettings settings = manager.quantitySettings();
    const size_t n = xs.size();
    const int k = OstrelNative::quantityRegressionMinimumPoints(settings.method, settings.forceThroughOrigin);
    std::unique_ptr<OstrelNative::QuantityStandardRegression> curve;
    // Testing k > 0 first also keeps a negative k from turning into a huge size_t. With no
    // standards at all the equation text stays empty rather than reporting too few points.
    if (k > 0 && n >= size_t(k)) {
        auto fitted = std::make_unique<OstrelNative::QuantityStandardRegression>(
            xs, ys, settings.method, settings.forceThroughOrigin);
        std::string message;
        if (fitted->isValid(message)) {
            char buffer[256] = {};
            fitted->equation("x", "y", buffer, sizeof buffer);
            manager.setEquationText(QString::fromUtf8(buffer));
            const double r2 = fitted->rSquared();
            if (r2 > 0.0)
                manager.setRSquaredText(QStringLiteral("%1").arg(r2, 0, 'g', 6));
            else
                manager.setRSquaredText(
                    QCoreApplication::translate("VolumeCalculations", "Not available for this regression method"));
        } else {
            manager.setEquationText(QString::fromStdString(message));
        }
        curve = std::move(fitted);
    } else if (n > 0) {
        manager.setEquationText(
            QCoreApplication::translate("VolumeCalculations", "Too few data points for selected regression method"));
    }

    for (Volume& volume : manager.volumeList()) {
        const double adjusted = manager.adjustedVolume(volume);
        if (volume.kind() == Volume::KindUnknown && curve) {
            double quantity = -1.0;
            // A failed evaluation and a negative quantity both end as -1, with the extrapolated
            // mark still false from the first pass.
            if (!curve->evaluate(adjusted, quantity) || quantity < 0.0) {
                volume.setQuantity(-1.0);
            } else {
                volume.setQuantity(quantity);
                // With standards from 2 to 10, a quantity of 12 is marked and one of exactly 10 is
                // not.
                volume.setExtrapolated(quantity < smallest || quantity > largest);
            }
        }
        // Applies to volumes of every kind. An adjusted volume of 1000 against a reference of 4000
        // gives 0.25; without a positive reference there is no division.
        if (reference > 0.0 && adjusted > 0.0)
            volume.setRelativeQuantity(adjusted / reference);
    }
}

void VolumeCalculations::numberVolumes(VolumeManager& manager)
{
    // The kind is used as an array index, so a volume with a kind outside 0 to 2 is skipped in
    // both loops and keeps its old numbers.
    int inKind[3] = {0, 0, 0};
    for (Volume& volume : manager.volumeList()) {
        const int kind = volume.kind();
        if (kind >= 0 && kind <= 2)
            volume.setNumberInKind(++inKind[kind]);
    }
    // Overall: the unknown volumes first, then the background, then the standards.
    const int first[3] = {0, inKind[0], inKind[0] + inKind[1]};
    // With 3, 2 and 1 volumes of kinds 0, 1 and 2, first holds 0, 3 and 5, so the second volume of
    // kind 1 gets number 3 + 2 = 5.
    int count[3] = {0, 0, 0};
    for (Volume& volume : manager.volumeList()) {
        const int kind = volume.kind();
        if (kind >= 0 && kind <= 2)
            volume.setNumber(first[kind] + ++count[kind]);
    }
}
