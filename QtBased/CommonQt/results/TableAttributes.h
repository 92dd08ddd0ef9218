// The column model and the stored column settings of either analysis table,
// behind one interface, for the display options and the report settings.
#pragma once

#include "results/BandAttributes.h"
#include "results/VolumeAttributes.h"

#include <QList>
#include <QStringList>

class LaneAndBandManager;

class TableAttributes
{
public:
    enum ETable { LaneAndBandTable = 0, VolumeTable = 1 };

    TableAttributes(int table, const LaneAndBandManager* manager);
    virtual ~TableAttributes();

    int table() const { return mTable; }
    int columnCount() const;
    int valueType(int i) const;
    QString titleWithUnit(int i) const;
    QStringList columnTitles() const;
    QList<int> displayedColumns() const;
    QList<int> notDisplayedColumns() const;
    QList<int> precisions() const;
    void setNotDisplayedColumns(const QList<int>& ids);
    void setPrecisions(const QList<int>& precisions);

private:
    const AttributeList& columns() const;

    int mTable;
    BandAttributes mBandAttributes;
    VolumeAttributes mVolumeAttributes;
};
