/*
 * Reads table switches from the user settings with a default for each, and passes orientation
 * changes on to the settings. A fresh FKSettings is used per call, so nothing is cached here.
 */
#include "results/TableSettings.h"

#include "settings/FKSettings.h"

namespace {

const QString kLaneBandTable = QStringLiteral("LaneBandTable");
const QString kVolumeTable = QStringLiteral("VolumeTable");
const QString kDataTable = QStringLiteral("DataTable");

bool flag(const QString& group, const QString& key, bool fallback)
{
    // Validity, not truth, tells whether something is stored: a stored false stays false, and only
    // a missing value gives the fallback.
    const QVariant value = FKSettings().userValue(group, key);
    return value.isValid() ? value.toBool() : fallback;
}

} // namespace

namespace TableSettings {

// True means lanes from left to right here, and one row per volume for the volume table below.
bool laneBandOrientation() { return flag(kLaneBandTable, QStringLiteral("TableOrientation"), true); }
void setLaneBandOrientation(bool leftToRight) { FKSettings().setLaneBandTableOrientation(leftToRight); }
bool volumeOrientation() { return flag(kVolumeTable, QStringLiteral("TableOrientation"), true); }
void setVolumeOrientation(bool rowPerVolume) { FKSettings().setVolumeTableOrientation(rowPerVolume); }
bool exportShowSelected() { return flag(kLaneBandTable, QStringLiteral("ExportShowSelected"), true); }
bool exportLaneHeaders() { return flag(kLaneBandTable, QStringLiteral("ExportLaneHeaders"), true); }
// Column headers and the delimiter are read from the DataTable group, the two switches above from
// the lane and band group.
bool exportColumnHeaders() { return flag(kDataTable, QStringLiteral("ExportColumnHeaders"), true); }

QString exportDelimiter()
{
    const QVariant value = FKSettings().userValue(kDataTable, QStringLiteral("ExportDelimiter"));
    return value.isValid() ? value.toString() : QStringLiteral(",");
}

} // namespace TableSettings
