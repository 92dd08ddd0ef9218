/*
 * Defines the columns of the volume table and produces their values for a given volume, raw or as
 * text. Construction adds the columns, applies the precisions and, given a manager, sets the
 * quantity unit. attributeValue marks what cannot be determined with a text instead of a number,
 * and valueText relies on the variant's type to tell the two apart. The static methods read the
 * column settings and need no instance.
 */
#include "results/VolumeAttributes.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeManager.h"
#include "settings/FKSettings.h"

#include "curves/QuantityStandardRegression.h"
#include "volumes/Volume.h"

// precisions() is static, so it can be called here before the object is built.
VolumeAttributes::VolumeAttributes(const VolumeManager* manager) : VolumeAttributes(manager, precisions()) {}

VolumeAttributes::VolumeAttributes(const VolumeManager* manager, const QList<int>& precisions)
{
    // Columns are created with default precisions, so the given ones have to be applied
    // afterwards.
    buildColumns();
    applyPrecisions(precisions);
    if (manager)
        setQuantityUnit(manager);
}

VolumeAttributes::~VolumeAttributes() = default;

void VolumeAttributes::buildColumns()
{
    const QString intensity = tr("Int");
    auto add = [this](int type, const QString& shortTitle, const QString& longTitle, const QString& unit) {
        // The count before the insertion is the new column's own index, which picks its default
        // precision.
        addColumn(type, shortTitle, longTitle, unit, defaultPrecision(columnCount()));
    };
    // The order of these calls fixes the column indices. It must match the attribute ids, since
    // valueText looks up the precision of a column by its id; a column inserted here shifts all
    // those after it.
    add(QVariant::Int, tr("No."), tr("Volume number"), QString());
    add(QVariant::String, tr("Label"), tr("Volume label"), QString());
    add(QVariant::String, tr("Type"), tr("Volume type"), QString());
    add(QVariant::Double, tr("Volume"), tr("Volume quantity"), intensity);
    add(QVariant::Double, tr("Adj. Vol."), tr("Adjusted Volume quantity"), intensity);
    add(QVariant::Double, tr("Mean Bkgd."), tr("Mean background"), intensity);
    // The unit stays empty until setQuantityUnit fills it in from the manager's quantity settings.
    add(QVariant::Double, tr("Abs. Quant."), tr("Absolute Quantity"), QString());
    add(QVariant::Double, tr("Rel. Quant."), tr("Relative Quantity"), QString());
    add(QVariant::Int, tr("# of Pixels"), tr("Number of pixels"), QString());
    add(QVariant::Double, tr("Min. Value"), tr("Minimal pixel value"), intensity);
    add(QVariant::Double, tr("Max. Value"), tr("Maximal pixel value"), intensity);
    add(QVariant::Double, tr("Mean Value"), tr("Mean pixel value"), intensity);
    add(QVariant::Double, tr("Std. Dev."), tr("Standard deviation"), QString());
    add(QVariant::Double, tr("Area"), tr("Total area of the Volume"), tr("mm2"));
}

void VolumeAttributes::setQuantityUnit(const VolumeManager* manager)
{
    if (manager)
        setUnit(AbsoluteQuantity,
                QString::fromStdWString(OstrelNative::quantityUnitAbbreviation(manager->quantitySettings().units)));
}

int VolumeAttributes::defaultPrecision(int i) { return defaultVolumePrecision(i); }

QList<int> VolumeAttributes::notDisplayedColumns()
{
    return hiddenColumnIds(FKSettings().volumeTableColumnsNotDisplayed());
}

// Derived from the stored hidden columns, so the two lists are not kept separately.
QList<int> VolumeAttributes::displayedColumns() { return displayedColumnIds(kColumnCount, notDisplayedColumns()); }

QList<int> VolumeAttributes::precisions()
{
    return completedPrecisions(FKSettings().volumeTablePrecision(), kColumnCount, &VolumeAttributes::defaultPrecision);
}

// Area of one pixel in square millimetres, from the first channel's image. An image 100 mm wide
// with 1000 pixels and 50 mm high with 500 pixels gives 0.1 * 0.1 = 0.01. The result is -1 when
// there is no image or it has no pixels, which also rules out a division by zero.
double VolumeAttributes::pixelArea(const VolumeManager* manager)
{
    const ScanDataItem* document = manager ? manager->document() : nullptr;
    const ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (!image || image->width() <= 0 || image->height() <= 0)
        return -1.0;
    return (static_cast<double>(image->widthMm()) / image->width()) *
           (static_cast<double>(image->heightMm()) / image->height());
}

// Returns a number or text where there is a value, "N/A" where the value cannot be determined, and
// an invalid variant for an unknown id or kind. Callers must check the type before using a result
// as a number.
QVariant VolumeAttributes::attributeValue(const VolumeManager* manager, const OstrelNative::Volume& volume,
                                          int id) const
{
    const QString missing = tr("N/A");
    switch (id) {
    case VolumeNumber:
        return volume.number();
    case VolumeLabel:
        return QString::fromStdWString(volume.displayLabel());
    case VolumeType:
        switch (volume.kind()) {
        case OstrelNative::Volume::KindUnknown:
            return tr("Unknown");
        case OstrelNative::Volume::KindBackground:
            return tr("Background");
        case OstrelNative::Volume::KindStandard:
            return tr("Standard");
        default:
            return QVariant();
        }
    case VolumeQuantity:
        return volume.volume();
    case AdjustedVolume:
        // Both results are wrapped in QVariant because the two branches of the conditional need a
        // common type.
        return manager ? QVariant(manager->adjustedVolume(volume)) : QVariant(missing);
    case MeanBackground:
        if (!manager)
            return missing;
        // With any method but the global one the background is the volume's own border mean. The
        // global value belongs to the manager and counts as not set while negative.
        if (manager->backgroundMethod() != VolumeManager::GlobalBackground)
            return volume.meanBorderValue();
        return manager->globalBackground() >= 0.0 ? QVariant(manager->globalBackground()) : QVariant(missing);
    case AbsoluteQuantity:
        // A negative quantity means that none was determined; zero is a real result and is shown.
        // The relative quantity follows the same rule.
        return volume.quantity() >= 0.0 ? QVariant(volume.quantity()) : QVariant(missing);
    case RelativeQuantity:
        return volume.relativeQuantity() >= 0.0 ? QVariant(volume.relativeQuantity()) : QVariant(missing);
    case PixelCount:
        return QVariant::fromValue<qlonglong>(volume.pixelCount());
    case MinValue:
        return volume.minimum();
    case MaxValue:
        return volume.maximum();
    case MeanValue:
        return volume.meanValue();
    case StdDev:
        return volume.standardDeviation();
    case Area: {
        const double area = pixelArea(manager);
        // With 0.01 square millimetres per pixel, a volume of 200 pixels covers 2.
        return area >= 0.0 ? QVariant(static_cast<double>(volume.pixelCount()) * area) : QVariant(missing);
    }
    default:
        return QVariant();
    }
}

QString VolumeAttributes::valueText(const VolumeManager* manager, const OstrelNative::Volume& volume, int id) const
{
    // The range check comes first, because precision(id) below needs an existing column.
    if (id < 0 || id >= kColumnCount)
        return QString();
    const QVariant value = attributeValue(manager, volume, id);
    switch (id) {
    case VolumeNumber:
        return QStringLiteral("%1").arg(volume.number());
    case VolumeLabel:
    case VolumeType:
        return value.toString();
    case PixelCount:
        // Pixel counts are formatted as 64-bit whole numbers, without a precision.
        return formatAttributeInteger(value.toLongLong());
    default:
        // "N/A" stays text; every other value is a double.
        return value.type() == QVariant::String ? value.toString()
                                                : formatAttributeNumber(value.toDouble(), precision(id));
    }
}
