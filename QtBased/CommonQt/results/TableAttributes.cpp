/*
 * Forwards each request to the band or the volume variant according to the table number given at
 * construction. Titles, types and units come from the column models held here, while column choice
 * and precisions go through the settings on every call. A change made by a setter is therefore
 * seen by the next getter, but the column models are not rebuilt.
 */
#include "results/TableAttributes.h"

#include "settings/FKSettings.h"

#include <QVariantList>

// Both models are built whichever table is chosen. The volume model gets no manager, so its
// absolute quantity column carries no unit.
TableAttributes::TableAttributes(int table, const LaneAndBandManager* manager)
    : mTable(table), mBandAttributes(manager), mVolumeAttributes(nullptr)
{
}

TableAttributes::~TableAttributes() = default;

const AttributeList& TableAttributes::columns() const
{
    // Any number other than VolumeTable selects the lane and band table, here and in the methods
    // below.
    if (mTable == VolumeTable)
        return mVolumeAttributes;
    return mBandAttributes;
}

int TableAttributes::columnCount() const { return columns().columnCount(); }
int TableAttributes::valueType(int i) const { return columns().valueType(i); }
QString TableAttributes::titleWithUnit(int i) const { return columns().titleWithUnit(i); }
QStringList TableAttributes::columnTitles() const { return columns().columnTitles(); }

QList<int> TableAttributes::displayedColumns() const
{
    return mTable == VolumeTable ? VolumeAttributes::displayedColumns() : BandAttributes::displayedColumns();
}

QList<int> TableAttributes::notDisplayedColumns() const
{
    return mTable == VolumeTable ? VolumeAttributes::notDisplayedColumns() : BandAttributes::notDisplayedColumns();
}

QList<int> TableAttributes::precisions() const
{
    return mTable == VolumeTable ? VolumeAttributes::precisions() : BandAttributes::precisions();
}

void TableAttributes::setNotDisplayedColumns(const QList<int>& ids)
{
    // The volume and lane settings take the ids as variants, hence the copy.
    QVariantList list;
    for (int id : ids)
        list << id;
    FKSettings settings;
    if (mTable == VolumeTable)
        settings.setVolumeTableColumnsNotDisplayed(list);
    else
        settings.setLaneBandTableColumnsNotDisplayed(list);
}

void TableAttributes::setPrecisions(const QList<int>& precisions)
{
    FKSettings settings;
    if (mTable == VolumeTable)
        settings.setVolumeTablePrecision(precisions);
    else
        settings.setLaneBandTablePrecision(precisions);
}
