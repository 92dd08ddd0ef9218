/*
 * Describes the nine band measurements and reads each from a band, either as a raw value for a
 * table cell or as finished text. Construction builds the columns with general titles, adapts them
 * to the document's standard and units, and then sets the decimals. From then on the attribute id
 * selects both the column and the band value. The column choice and the decimals come from the
 * user's settings, which the static methods read anew at each call.
 */
#include "results/BandAttributes.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/FKSettings.h"

#include "curves/QuantityStandardRegression.h"
#include "model/Band.h"
#include "model/LaneFrame.h"
#include "model/Standard.h"
#include "profiles/LaneBandCalculations.h"

#include <QLocale>

BandAttributes::BandAttributes(const LaneAndBandManager* manager) : BandAttributes(manager, precisions()) {}

BandAttributes::BandAttributes(const LaneAndBandManager* manager, const QList<int>& precisions)
{
    // The order matters: setTitles and setUnit ignore positions that do not exist yet, and
    // applyPrecisions ignores a list whose size differs from the number of columns.
    buildColumns();
    setupForManager(manager);
    applyPrecisions(precisions);
}

BandAttributes::~BandAttributes() = default;

// The calls must follow the order of EBandAttribute, since a column's id is its position. A new
// attribute needs an enum entry, a call at the same place here, a higher kColumnCount and a case
// in both value methods.
void BandAttributes::buildColumns()
{
    const QString intensity = tr("Int");
    addColumn(QVariant::Int, tr("Band No."), tr("Band number"), QString(), defaultPrecision(BandNumber));
    addColumn(QVariant::String, tr("Band Label"), tr("Editable band label"), QString(), defaultPrecision(BandLabel));
    addColumn(QVariant::Double, tr("Mol. Wt."), tr("Molecular weight"), tr("kDa"), defaultPrecision(MolecularWeight));
    addColumn(QVariant::Double, tr("Relative Front"), tr("Relative front"), QString(), defaultPrecision(RelativeFront));
    addColumn(QVariant::Int, tr("Volume"), tr("Band volume"), intensity, defaultPrecision(BandVolume));
    addColumn(QVariant::Double, tr("Abs. Quant."), tr("Absolute band quantity"), QString(),
              defaultPrecision(AbsoluteQuantity));
    addColumn(QVariant::Double, tr("Rel. Quant."), tr("Relative band quantity"), QString(),
              defaultPrecision(RelativeQuantity));
    addColumn(QVariant::Double, tr("Band %"), tr("Band percentage of all bands in lane"), QString(),
              defaultPrecision(BandPercent));
    addColumn(QVariant::Double, tr("Lane %"), tr("Band percentage of all volume in lane"), QString(),
              defaultPrecision(LanePercent));
}

void BandAttributes::setupForManager(const LaneAndBandManager* manager)
{
    OstrelNative::Standard standard;
    // The first lane frame alone decides the title and unit of the molecular-weight column.
    // Without a frame the default standard is used, and a standard of neither kind below leaves
    // the titles from buildColumns.
    if (manager && manager->laneFrameCount() > 0 && manager->laneFrame(0))
        standard = manager->laneFrame(0)->standard();
    const QString units = QString::fromStdWString(standard.unitsText());
    if (standard.type == OstrelNative::Standard::ProteinStandard) {
        setTitles(MolecularWeight, tr("Mol. Wt."), tr("Molecular weight"));
        setUnit(MolecularWeight, units);
    } else if (standard.type == OstrelNative::Standard::NucleicAcidStandard) {
        setTitles(MolecularWeight, tr("Base Pairs"), tr("Base Pairs"));
        setUnit(MolecularWeight, units);
    }
    // Without a manager the quantity keeps no unit and the volume keeps the general intensity
    // unit. The same holds for the volume when the document has no image in channel 0.
    if (!manager)
        return;
    setUnit(AbsoluteQuantity, QString::fromStdWString(OstrelNative::quantityUnitAbbreviation(manager->quantityUnits())));
    if (const ScanDataItem* document = manager->document()) {
        if (const ScanImage* image = document->channelImage(0))
            setUnit(BandVolume, image->units());
    }
}

int BandAttributes::defaultPrecision(int i) { return defaultLaneBandPrecision(i); }

QList<int> BandAttributes::notDisplayedColumns()
{
    return hiddenColumnIds(FKSettings().laneBandTableColumnsNotDisplayed());
}

QList<int> BandAttributes::displayedColumns() { return displayedColumnIds(kColumnCount, notDisplayedColumns()); }

QList<int> BandAttributes::precisions()
{
    return completedPrecisions(FKSettings().laneBandTablePrecision(), kColumnCount, &BandAttributes::defaultPrecision);
}

// Gives unrounded values, so a cell can sort by them and apply its own decimals. A weight or
// quantity of 0 or less counts as missing and becomes the text "N/A", which DataCell sorts as 0
// and so ahead of the real values in ascending order.
QVariant BandAttributes::attributeValue(const OstrelNative::Band& band, int id) const
{
    const QString missing = tr("N/A");
    switch (id) {
    case BandNumber:
        return band.number();
    case BandLabel:
        return QString::fromStdWString(band.label());
    case MolecularWeight:
        return band.mwValue() > 0.0 ? QVariant(band.mwValue()) : QVariant(missing);
    case RelativeFront:
        return band.centroidPosition();
    case BandVolume:
        // Intensity sums times widths exceed 32 bits on bright bands.
        return QVariant::fromValue<qulonglong>(OstrelNative::bandVolume(band));
    case AbsoluteQuantity:
        return band.quantity() > 0.0 ? QVariant(band.quantity()) : QVariant(missing);
    case RelativeQuantity:
        return band.relativeQuantity() > 0.0 ? QVariant(band.relativeQuantity()) : QVariant(missing);
    case BandPercent:
        return band.bandPercentage();
    case LanePercent:
        return band.lanePercentage();
    default:
        return QVariant();
    }
}

// Builds a whole column set and reads the stored precisions for one label. For many bands it is
// cheaper to keep one BandAttributes and call valueText on it.
QString BandAttributes::labelText(const ScanDataItem* document, const OstrelNative::Lane&,
                                  const OstrelNative::Band& band, int id)
{
    return BandAttributes(document ? document->laneAndBandManager() : nullptr).valueText(band, id);
}

// Follows the same rules for missing values as attributeValue, so a change to one switch belongs
// in the other too.
QString BandAttributes::valueText(const OstrelNative::Band& band, int id) const
{
    switch (id) {
    case BandNumber:
        return QStringLiteral("%1").arg(band.number());
    case BandLabel:
        return QString::fromStdWString(band.label());
    case MolecularWeight:
        return band.mwValue() > 0.0 ? formatAttributeNumber(band.mwValue(), precision(id)) : tr("N/A");
    case RelativeFront:
        return formatAttributeNumber(band.centroidPosition(), precision(id));
    case BandVolume:
        // Formatted as unsigned here because formatAttributeInteger takes a signed number.
        return QLocale().toString(static_cast<qulonglong>(OstrelNative::bandVolume(band)));
    case AbsoluteQuantity:
        return band.quantity() > 0.0 ? formatAttributeNumber(band.quantity(), precision(id)) : tr("N/A");
    case RelativeQuantity:
        return band.relativeQuantity() > 0.0 ? formatAttributeNumber(band.relativeQuantity(), precision(id))
                                             : tr("N/A");
    case BandPercent:
        return formatAttributeNumber(band.bandPercentage(), precision(id));
    case LanePercent:
        return formatAttributeNumber(band.lanePercentage(), precision(id));
    default:
        return QString();
    }
}
